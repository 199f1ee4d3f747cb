// Command 30: the reader relays packets to and from the fingerprint module behind it.
#pragma once

#include <array>
#include <cstdint>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

constexpr std::size_t module_packet_size = 24;
constexpr std::size_t max_module_data = 249;

enum module_command : std::uint16_t {
    module_enroll_to_ram = 0x0118,
    module_read_enrolment = 0x0119,
};

enum fingerprint_subcommand : std::uint8_t {
    fp_write_packet = 1,
    fp_read_response = 2,
    fp_read_chunk = 3,
    fp_read_last_chunk = 4,
};

using module_packet = std::array<std::uint8_t, module_packet_size>;

// 0x55 0xAA, the command, zeros, and the 16-bit sum of bytes 0-21 (all little-endian).
module_packet make_module_packet(std::uint16_t command) noexcept;

// Each needs a keyed device (state 8 or above). Communication failures are raised.
kv::errors::api_error write_module_packet(rbus_device& device, communication::basic_connection& connection,
                                          std::uint8_t channel, const std::uint8_t* data, int length);
// Copies the module's response (the reply after its first 2 bytes) into `buffer` and
// writes its full length to `length`; writes nothing when the module had no response.
kv::errors::api_error read_module_response(rbus_device& device, communication::basic_connection& connection,
                                           std::uint8_t channel, std::uint8_t* buffer, int size, int* length);
// Copies the whole chunk reply (channel, sub-command, index, data) into `buffer`.
kv::errors::api_error read_template_chunk(rbus_device& device, communication::basic_connection& connection,
                                          std::uint8_t channel, bool last, std::uint8_t index,
                                          std::uint8_t* buffer, int size, int* length);

} // namespace kv::rbus
