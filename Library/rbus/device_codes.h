// Error replies: how each command reads its device code, and what the code means.
#pragma once

#include <cstdint>
#include <span>

#include "errors/api_error.h"
#include "rbus/rbus_message.h"

namespace kv::rbus {

enum class error_style {
    short_code,       // first payload byte
    extended,         // two bytes: 0xFF00 | second; otherwise the first byte
    boot,             // 0xFE00 | first byte
    fingerprint_chunk // byte at offset 3
};

struct device_code_entry {
    std::uint16_t device_code;
    kv::errors::api_error error;
};

// Every device code with a meaning of its own; any other is unknown_device_error.
std::span<const device_code_entry> device_code_table() noexcept;

std::uint16_t device_code(const rbus_message& error_reply, error_style style);
kv::errors::api_error api_error_of(std::uint16_t device_code) noexcept;

// The api_error of an error reply, decoded in the command's style.
inline kv::errors::api_error reply_error(const rbus_message& error_reply, error_style style) {
    return api_error_of(device_code(error_reply, style));
}

} // namespace kv::rbus
