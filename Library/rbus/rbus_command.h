// The reader bus command set: codes, cipher use, reply time-outs and error decoding.
#pragma once

#include <cstdint>

#include "rbus/device_codes.h"

namespace kv::rbus {

enum class rbus_command : std::uint8_t {
    key_exchange = 1,
    get_info = 2,
    set_cards_mask = 3,
    profiles = 4,
    get_status = 5,
    write_block = 6,
    read_block_direct = 7,
    write_block_direct = 8,
    write_codogramm = 9,
    start_codogramm = 10,
    boot_write_block = 11,
    boot_get_state = 12,
    enter_boot = 13,
    // Sent by the program's firmware loader only; named so that its traces read whole.
    leave_boot = 14,
    get_info_ext = 15,
    set_control_output_state = 16,
    settings_access = 17,
    read_settings_block = 18,
    write_settings_block = 19,
    reset_field = 20,
    iso_ras = 21,
    iso_rats = 22,
    iso_exchange = 23,
    iso_auth = 24,
    mf_authorize_classic = 25,
    mf_read_block = 26,
    mf_write_block = 27,
    fingerprint = 30,
};

struct command_traits {
    bool enciphered;
    unsigned timeout_ms;
    error_style errors;
};

constexpr std::uint8_t command_code(rbus_command c) noexcept {
    return static_cast<std::uint8_t>(c);
}

// Looked up in one table; an unknown code gives plain, 1500 ms, short.
command_traits traits_of(rbus_command c) noexcept;

// The command's name as rbus_command spells it; null for a code without a command.
const char* command_name(std::uint8_t code) noexcept;

// The boot loader refuses a switch to the mode it already runs with an error reply carrying
// this code: for enter_boot and leave_boot a state, not a failure.
inline constexpr std::uint8_t boot_mode_reached = 6;
// What such a reply to `code` says ("already in the boot loader"); null for any other command.
const char* mode_reached_text(std::uint8_t code) noexcept;

} // namespace kv::rbus
