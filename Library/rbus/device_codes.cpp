#include "rbus/device_codes.h"

#include <algorithm>
#include <array>

namespace kv::rbus {

using kv::errors::api_error;

namespace {

constexpr std::array<device_code_entry, 26> code_table = {{
    {0x0000, api_error::success},
    {0x0005, api_error::need_device_initialization},
    {0x0006, api_error::device_mode_conflict},
    {0x0008, api_error::unknown_command},
    {0x0010, api_error::message_length_error},
    {0x00F2, api_error::message_length_error},
    {0x0021, api_error::invalid_pin},
    {0x0022, api_error::settings_command_timeout},
    {0x0023, api_error::settings_block_out_of_range},
    {0x0062, api_error::invalid_profile_parameter},
    {0x00F0, api_error::message_crc_fail},
    {0x00F1, api_error::message_data_crc_fail},
    {0x00FF, api_error::codogramm_number_out_of_range},
    {0xFE01, api_error::firmware_mismatch},
    {0xFE02, api_error::firmware_mismatch},
    {0xFE0A, api_error::boot_repeat_block},
    {0xFF02, api_error::no_card},
    {0xFF64, api_error::no_card},
    {0xFF63, api_error::not_classic_or_plus},
    {0xFF65, api_error::incompatible_profile},
    {0xFF66, api_error::unknown_card_type},
    {0xFF84, api_error::unknown_card_type},
    {0xFF80, api_error::sector_authorization_fail},
    {0xFF81, api_error::profile_write_denied},
    {0xFF82, api_error::no_card_in_field},
    {0xFFFF, api_error::profile_write_fail},
}};

} // namespace

std::span<const device_code_entry> device_code_table() noexcept {
    return code_table;
}

std::uint16_t device_code(const rbus_message& reply, error_style style) {
    // An error reply without its code byte is a too-short message, never a success.
    const auto& d = reply.data();
    const std::size_t needed = style == error_style::fingerprint_chunk ? 4 : 1;
    if (d.size() < needed)
        throw payload_range_error();
    switch (style) {
    case error_style::short_code:
        return d[0];
    case error_style::extended:
        return d.size() == 2 ? static_cast<std::uint16_t>(0xFF00u | d[1]) : d[0];
    case error_style::boot:
        return static_cast<std::uint16_t>(0xFE00u | d[0]);
    case error_style::fingerprint_chunk:
        return d[3];
    }
    return d[0];
}

api_error api_error_of(std::uint16_t code) noexcept {
    const auto it = std::find_if(code_table.begin(), code_table.end(),
                                 [code](const device_code_entry& e) { return e.device_code == code; });
    return it != code_table.end() ? it->error : api_error::unknown_device_error;
}

} // namespace kv::rbus
