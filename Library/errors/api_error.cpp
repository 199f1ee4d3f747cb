#include "errors/api_error.h"

#include <array>
#include <cstdio>
#include <vector>

namespace kv::errors {
namespace {

// Indexed by value; the texts are the ones the readers' tools have always shown,
// misspellings included, because hosts compare against them.
constexpr std::array<const char*, 41> error_messages = {
    "success",
    "fail",
    "access deny or port busy",
    "invalid port name",
    "connection configuration fail",
    "oreation fail",
    "operation timed out",
    "port physically disconnected",
    "connection closed",
    "unknown device error",
    "device no respond",
    "message lenght are too small or big",
    "message CRC check fail",
    "message data CRC check fail",
    "need device initialization",
    "unknown command",
    "invalid parameter value in profice configuration",
    "codogramm number is out of range",
    "device is already in 'boot' or 'application' mode",
    "invalid PIN for access to device settings",
    "waiting for settings command is timed out",
    "number of a d evice settings bloc is out of range",
    "no card in PCD field",
    "selected incorrect or incompatible profile",
    "unknow card type",
    "write data to card usign a profile fail",
    "authorization to a card sector fail",
    "write data to a card using selected profile deny",
    "no card in PCD field",
    "card in PCD field is no MF Classic or Plus",
    "unknown error",
    "unknown error",
    "unknown error",
    "unknown error",
    "unknown error",
    "argument null",
    "argument out of range",
    "argument invalid value",
    "invalid device address",
    "invalid connection string",
    "fingerprint unfound",
};

constexpr std::array<const char*, 5> kind_messages = {
    "unknown error kind", "communication error", "device interaction error",
    "logical error",      "argument error",
};

} // namespace

namespace detail {

const char* api_error_category::name() const noexcept {
    return "api_error";
}

std::string api_error_category::message(int value) const {
    const auto index = static_cast<unsigned>(value);
    return index < error_messages.size() ? error_messages[index] : "unknown error";
}

std::error_condition api_error_category::default_error_condition(int value) const noexcept {
    if (value >= 2 && value <= 8)
        return {static_cast<int>(api_error_kind::logical), kv::errors::api_error_kind_category()};
    if ((value >= 9 && value <= 29) || value == 40)
        return {static_cast<int>(api_error_kind::device_interaction), kv::errors::api_error_kind_category()};
    if (value >= 35 && value <= 39)
        return {static_cast<int>(api_error_kind::argument), kv::errors::api_error_kind_category()};
    return {value, *this};
}

const char* api_error_kind_category::name() const noexcept {
    return "api_error_kind";
}

std::string api_error_kind_category::message(int value) const {
    const auto index = static_cast<unsigned>(value);
    return index < kind_messages.size() ? kind_messages[index] : kind_messages[0];
}

} // namespace detail

const std::error_category& api_error_category() noexcept {
    static const detail::api_error_category instance;
    return instance;
}

const std::error_category& api_error_kind_category() noexcept {
    static const detail::api_error_kind_category instance;
    return instance;
}

std::error_code make_error_code(api_error e) noexcept {
    return {static_cast<int>(e), api_error_category()};
}

std::error_condition make_error_condition(api_error_kind k) noexcept {
    return {static_cast<int>(k), api_error_kind_category()};
}

api_exception::api_exception(api_error e)
    : std::runtime_error(api_error_category().message(static_cast<int>(e))), code_(make_error_code(e)) {}

api_exception::api_exception(api_error e, const std::string& message)
    : std::runtime_error(message.empty()
                             ? api_error_category().message(static_cast<int>(e))
                             : message + ": " + api_error_category().message(static_cast<int>(e))),
      code_(make_error_code(e)) {}

std::optional<api_error> api_error_of(const std::exception_ptr& failure) noexcept {
    if (!failure)
        return api_error::success;
    try {
        std::rethrow_exception(failure);
    } catch (const api_exception& e) {
        return static_cast<api_error>(e.code().value());
    } catch (const payload_range_error&) {
        return api_error::message_length_error;
    } catch (...) {
        return std::nullopt;
    }
}

std::string format_message(const char* file, int line, const char* format, const std::string& argument) {
    const int needed = std::snprintf(nullptr, 0, format, argument.c_str());
    std::string body;
    if (needed > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
        std::snprintf(buffer.data(), buffer.size(), format, argument.c_str());
        body.assign(buffer.data(), static_cast<std::size_t>(needed));
    }
    if (file == nullptr)
        return body;
    std::string text;
    text.append("[").append(file).append(":").append(std::to_string(line)).append("] ").append(body);
    return text;
}

} // namespace kv::errors
