#include "rbus/rbus_codec.h"

#include "errors/api_error.h"
#include "rbus/crc8.h"

namespace kv::rbus {

using kv::errors::api_error;
using kv::errors::api_exception;

std::vector<std::uint8_t> encode(const rbus_message& message, device_cipher* cipher) {
    const auto& payload = message.data();
    if (payload.size() > max_payload)
        throw api_exception(api_error::argument_out_of_range);
    std::vector<std::uint8_t> frame;
    frame.reserve(frame_length(static_cast<std::uint8_t>(payload.size())));
    frame.push_back(message.header());
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
    if (!payload.empty()) {
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.push_back(crc8(payload.data(), payload.size()));
        if (cipher != nullptr)
            cipher->apply(frame.data() + 2, payload.size() + 1);
    }
    frame.push_back(crc8(frame.data(), frame.size()));
    return frame;
}

rbus_message decode(std::uint8_t* bytes, std::size_t length, device_cipher* cipher) {
    if (length < 3)
        throw api_exception(api_error::message_length_error);
    const std::uint8_t n = bytes[1];
    const std::size_t needed = frame_length(n);
    if (length < needed)
        throw api_exception(api_error::message_length_error);
    if (crc8(bytes, needed) != 0)
        throw api_exception(api_error::message_crc_fail);
    const bool error_reply = (bytes[0] & 0x80u) != 0;
    if (n > 0) {
        if (!error_reply && cipher != nullptr)
            cipher->apply(bytes + 2, n + 1u);
        if (crc8(bytes + 2, n + 1u) != 0)
            throw api_exception(api_error::message_data_crc_fail);
    }
    return rbus_message::from_header(bytes[0], std::vector<std::uint8_t>(bytes + 2, bytes + 2 + n));
}

} // namespace kv::rbus
