#include "errors/to_result.h"

#include <array>

namespace kv::errors {
namespace {

// Indexed by api_error value; values beyond the table are KV_FAIL.
constexpr std::array<KV_RESULT, 41> result_of = {
    KV_SUCCESS,                // 0 success
    KV_FAIL,                   // 1 fail
    KV_OPEN_CONNECTION_ERROR,  // 2 port_busy
    KV_OPEN_CONNECTION_ERROR,  // 3 invalid_port_name
    KV_OPEN_CONNECTION_ERROR,  // 4 connection_configuration_fail
    KV_COMMUNICATION_ERROR,    // 5 operation_fail
    KV_DEVICE_NOT_RESPONDING,  // 6 operation_timed_out
    KV_DEVICE_DISCONNECTED,    // 7 port_disconnected
    KV_CONNECTION_CLOSED,      // 8 connection_closed
    KV_FAIL,                   // 9 unknown_device_error
    KV_DEVICE_NOT_RESPONDING,  // 10 device_no_respond
    KV_COMMUNICATION_ERROR,    // 11 message_length_error
    KV_COMMUNICATION_ERROR,    // 12 message_crc_fail
    KV_COMMUNICATION_ERROR,    // 13 message_data_crc_fail
    KV_NEED_INITIALIZATION,    // 14 need_device_initialization
    KV_UNKNOWN_COMMAND,        // 15 unknown_command
    KV_FAIL,                   // 16 invalid_profile_parameter
    KV_FAIL,                   // 17 codogramm_number_out_of_range
    KV_DEVICE_IN_BOOT,         // 18 device_mode_conflict
    KV_INVALID_PIN,            // 19 invalid_pin
    KV_COMMAND_TIMEOUT,        // 20 settings_command_timeout
    KV_FAIL,                   // 21 settings_block_out_of_range
    KV_NO_CARD,                // 22 no_card
    KV_WRONG_PROFILE,          // 23 incompatible_profile
    KV_UNKNOWN_CARD,           // 24 unknown_card_type
    KV_FAIL,                   // 25 profile_write_fail
    KV_CARD_AUTH_ERROR,        // 26 sector_authorization_fail
    KV_CARD_AUTH_DENIED,       // 27 profile_write_denied
    KV_NO_CARD,                // 28 no_card_in_field
    KV_INCOMPATIBLE_CARD,      // 29 not_classic_or_plus
    KV_FAIL,                   // 30 boot_send_block
    KV_FAIL,                   // 31 boot_busy
    KV_FAIL,                   // 32 (unused)
    KV_FAIL,                   // 33 boot_repeat_block
    KV_FIRMWARE_MISMATCH,      // 34 firmware_mismatch
    KV_FAIL,                   // 35 argument_null
    KV_FAIL,                   // 36 argument_out_of_range
    KV_FAIL,                   // 37 argument_invalid_value
    KV_INVALID_DEVICE_ADDRESS, // 38 invalid_device_address
    KV_ADDRESS_TYPE_MISMATCH,  // 39 invalid_connection_string
    KV_FINGERPRINT_NOT_FOUND,  // 40 fingerprint_not_found
};

} // namespace

KV_RESULT to_result(std::uint32_t value) noexcept {
    return value < result_of.size() ? result_of[value] : KV_FAIL;
}

} // namespace kv::errors
