// Wire form of rbus frames: header, length, payload, data CRC (when a payload exists)
// and frame CRC. No start byte and no escaping: the length byte delimits a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rbus/device_cipher.h"
#include "rbus/rbus_message.h"

namespace kv::rbus {

constexpr std::size_t max_payload = 255;
constexpr std::size_t max_frame = max_payload + 4;

// Frame length announced by the length byte: 3 without payload, n + 4 with one.
constexpr std::size_t frame_length(std::uint8_t payload_length) noexcept {
    return payload_length == 0 ? 3u : payload_length + 4u;
}

// Encodes a request, enciphering payload and data CRC when a cipher is given.
// A payload above 255 bytes raises api_exception(argument_out_of_range).
std::vector<std::uint8_t> encode(const rbus_message& message, device_cipher* cipher);

// Decodes one frame from the start of `bytes`; bytes after the frame are ignored.
// Raises api_exception with message_length_error, message_crc_fail or message_data_crc_fail.
// Error replies are never enciphered.
rbus_message decode(std::uint8_t* bytes, std::size_t length, device_cipher* cipher);

} // namespace kv::rbus
