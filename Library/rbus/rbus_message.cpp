#include "rbus/rbus_message.h"

#include <cstring>

namespace kv::rbus {

rbus_message::rbus_message(std::uint8_t address, std::uint8_t command)
    : header_(static_cast<std::uint8_t>(((address & 0x03u) << 5) | (command & 0x1Fu))) {}

rbus_message rbus_message::from_header(std::uint8_t header, std::vector<std::uint8_t> data) {
    rbus_message message;
    message.header_ = header;
    message.data_ = std::move(data);
    return message;
}

rbus_message& rbus_message::put_u8(std::uint8_t value) {
    data_.push_back(value);
    return *this;
}

rbus_message& rbus_message::put_u16(std::uint16_t value) {
    data_.push_back(static_cast<std::uint8_t>(value));
    data_.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

rbus_message& rbus_message::put_u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        data_.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

rbus_message& rbus_message::put_bytes(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    data_.insert(data_.end(), p, p + count);
    return *this;
}

void rbus_message::take_at(std::size_t offset, void* out, std::size_t count) {
    if (offset > data_.size() || count > data_.size() - offset)
        throw payload_range_error();
    if (count != 0)
        std::memcpy(out, data_.data() + offset, count);
    read_position_ = offset + count;
}

void rbus_message::take(void* out, std::size_t count) {
    take_at(read_position_, out, count);
}

void rbus_message::skip(std::size_t count) {
    if (count > remaining())
        throw payload_range_error();
    read_position_ += count;
}

std::uint8_t rbus_message::take_u8() {
    std::uint8_t value;
    take(&value, 1);
    return value;
}

std::uint16_t rbus_message::take_u16() {
    std::uint8_t b[2];
    take(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t rbus_message::take_u32() {
    std::uint8_t b[4];
    take(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

} // namespace kv::rbus
