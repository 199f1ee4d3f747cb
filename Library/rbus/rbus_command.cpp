#include "rbus/rbus_command.h"

#include <algorithm>
#include <array>

namespace kv::rbus {
namespace {

struct command_row {
    rbus_command command;
    command_traits traits;
    const char* name;
    const char* mode_reached = nullptr; // an error reply carrying boot_mode_reached, as a state
};

using enum rbus_command;
constexpr auto S = error_style::short_code;
constexpr auto X = error_style::extended;
constexpr auto B = error_style::boot;

constexpr std::array<command_row, 28> command_table = {{
    {key_exchange, {false, 1000, S}, "key_exchange"},
    {get_info, {true, 1500, S}, "get_info"},
    {set_cards_mask, {true, 1500, S}, "set_cards_mask"},
    {profiles, {true, 1500, S}, "profiles"},
    {get_status, {true, 2000, S}, "get_status"},
    {write_block, {true, 1500, X}, "write_block"},
    {read_block_direct, {true, 1500, X}, "read_block_direct"},
    {write_block_direct, {true, 1500, X}, "write_block_direct"},
    {write_codogramm, {true, 1500, S}, "write_codogramm"},
    {start_codogramm, {true, 1500, S}, "start_codogramm"},
    {boot_write_block, {false, 1500, B}, "boot_write_block"},
    {boot_get_state, {false, 1500, B}, "boot_get_state"},
    {enter_boot, {false, 1500, B}, "enter_boot", "already in the boot loader"},
    {leave_boot, {false, 1500, B}, "leave_boot", "already in the application"},
    {get_info_ext, {false, 1000, S}, "get_info_ext"},
    {set_control_output_state, {true, 1500, X}, "set_control_output_state"},
    {settings_access, {false, 1500, X}, "settings_access"},
    {read_settings_block, {false, 1500, X}, "read_settings_block"},
    {write_settings_block, {false, 1500, X}, "write_settings_block"},
    {reset_field, {true, 1500, X}, "reset_field"},
    {iso_ras, {true, 1500, X}, "iso_ras"},
    {iso_rats, {true, 2000, X}, "iso_rats"},
    {iso_exchange, {true, 1500, X}, "iso_exchange"},
    {iso_auth, {true, 1500, X}, "iso_auth"},
    {mf_authorize_classic, {true, 1500, X}, "mf_authorize_classic"},
    {mf_read_block, {true, 1500, X}, "mf_read_block"},
    {mf_write_block, {true, 1500, X}, "mf_write_block"},
    {fingerprint, {false, 1500, S}, "fingerprint"},
}};

} // namespace

command_traits traits_of(rbus_command c) noexcept {
    const auto it = std::find_if(command_table.begin(), command_table.end(),
                                 [c](const command_row& row) { return row.command == c; });
    return it != command_table.end() ? it->traits : command_traits{false, 1500, S};
}

namespace {
const command_row* row_of(std::uint8_t code) noexcept {
    const auto it = std::find_if(command_table.begin(), command_table.end(), [code](const command_row& row) {
        return command_code(row.command) == code;
    });
    return it != command_table.end() ? &*it : nullptr;
}
} // namespace

const char* command_name(std::uint8_t code) noexcept {
    const command_row* row = row_of(code);
    return row ? row->name : nullptr;
}

const char* mode_reached_text(std::uint8_t code) noexcept {
    const command_row* row = row_of(code);
    return row ? row->mode_reached : nullptr;
}

} // namespace kv::rbus
