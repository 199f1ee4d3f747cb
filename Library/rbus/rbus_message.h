// In-memory form of one rbus frame: header (command, bus address, error flag) and payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "errors/api_error.h"

namespace kv::rbus {

// Raised when a take or skip goes past the payload's end.
using errors::payload_range_error;

class rbus_message {
public:
    rbus_message() = default;
    // A request for `command` to the reader at bus `address`; bit 7 stays clear.
    rbus_message(std::uint8_t address, std::uint8_t command);
    static rbus_message from_header(std::uint8_t header, std::vector<std::uint8_t> data);

    std::uint8_t header() const noexcept { return header_; }
    std::uint8_t command() const noexcept { return header_ & 0x1Fu; }
    std::uint8_t address() const noexcept { return (header_ >> 5) & 0x03u; }
    bool is_error() const noexcept { return (header_ & 0x80u) != 0; }

    const std::vector<std::uint8_t>& data() const noexcept { return data_; }
    std::size_t size() const noexcept { return data_.size(); }
    std::size_t read_position() const noexcept { return read_position_; }
    std::size_t remaining() const noexcept { return data_.size() - read_position_; }

    rbus_message& put_u8(std::uint8_t value);
    rbus_message& put_u16(std::uint16_t value);
    rbus_message& put_u32(std::uint32_t value);
    rbus_message& put_bytes(const void* bytes, std::size_t count);

    std::uint8_t take_u8();
    std::uint16_t take_u16();
    std::uint32_t take_u32();
    void take(void* out, std::size_t count);
    void take_at(std::size_t offset, void* out, std::size_t count);
    void skip(std::size_t count);

private:
    std::uint8_t header_ = 0;
    std::vector<std::uint8_t> data_;
    std::size_t read_position_ = 0;
};

} // namespace kv::rbus
