// Error vocabulary of the library: api_error values, their kinds, the exception
// that carries them and the single conversion to the C result codes.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kv::errors {

enum class api_error : std::uint32_t {
    success = 0,
    fail = 1,
    port_busy = 2,
    invalid_port_name = 3,
    connection_configuration_fail = 4,
    operation_fail = 5,
    operation_timed_out = 6,
    port_disconnected = 7,
    connection_closed = 8,
    unknown_device_error = 9,
    device_no_respond = 10,
    message_length_error = 11,
    message_crc_fail = 12,
    message_data_crc_fail = 13,
    need_device_initialization = 14,
    unknown_command = 15,
    invalid_profile_parameter = 16,
    codogramm_number_out_of_range = 17,
    device_mode_conflict = 18,
    invalid_pin = 19,
    settings_command_timeout = 20,
    settings_block_out_of_range = 21,
    no_card = 22,
    incompatible_profile = 23,
    unknown_card_type = 24,
    profile_write_fail = 25,
    sector_authorization_fail = 26,
    profile_write_denied = 27,
    no_card_in_field = 28,
    not_classic_or_plus = 29,
    boot_send_block = 30,
    boot_busy = 31,
    boot_repeat_block = 33,
    firmware_mismatch = 34,
    argument_null = 35,
    argument_out_of_range = 36,
    argument_invalid_value = 37,
    invalid_device_address = 38,
    invalid_connection_string = 39,
    fingerprint_not_found = 40,
};

enum class api_error_kind : std::uint32_t {
    communication = 1,
    device_interaction = 2,
    logical = 3,
    argument = 4,
};

namespace detail {

class api_error_category final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
    std::error_condition default_error_condition(int value) const noexcept override;
};

class api_error_kind_category final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

} // namespace detail

const std::error_category& api_error_category() noexcept;
const std::error_category& api_error_kind_category() noexcept;

std::error_code make_error_code(api_error e) noexcept;
std::error_condition make_error_condition(api_error_kind k) noexcept;

class api_exception : public std::runtime_error {
public:
    explicit api_exception(api_error e);
    api_exception(api_error e, const std::string& message);

    const std::error_code& code() const noexcept { return code_; }

private:
    std::error_code code_;
};

// Taking or skipping past a message's end. Not an api_error of its own: it stands for a
// message that is too short.
class payload_range_error : public std::out_of_range {
public:
    payload_range_error() : std::out_of_range("No enough data available.") {}
};

// The api_error a caught exception stands for: an api_exception's value, message_length_error
// for a payload_range_error; none for any other exception (and success for no exception).
std::optional<api_error> api_error_of(const std::exception_ptr& failure) noexcept;

// Failures of the line or of the frame itself: the device's cipher may be out of step after
// one, so the device needs a new key exchange. Refusals the device sent in step keep the key.
constexpr bool failure_loses_key(api_error e) noexcept {
    switch (e) {
    case api_error::fail:
    case api_error::operation_fail:
    case api_error::operation_timed_out:
    case api_error::port_disconnected:
    case api_error::connection_closed:
    case api_error::unknown_device_error:
    case api_error::device_no_respond:
    case api_error::message_length_error:
    case api_error::message_crc_fail:
    case api_error::message_data_crc_fail:
        return true;
    default:
        return false;
    }
}

// "[file:line] " + format with its one %s filled; the prefix is left out without a file.
std::string format_message(const char* file, int line, const char* format, const std::string& argument);

} // namespace kv::errors

namespace std {
template <> struct is_error_code_enum<kv::errors::api_error> : true_type {};
template <> struct is_error_condition_enum<kv::errors::api_error_kind> : true_type {};
} // namespace std
