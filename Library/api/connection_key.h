// The identity of an endpoint in the connection, device and subscription tables.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Serial addresses without a '/' are taken under /dev; the key ignores letter case.
std::uint32_t make_connection_key(std::uint8_t type, const std::string& address);

// The highest bus address an endpoint type carries: 3 on a serial line, 0 otherwise.
constexpr std::uint8_t bus_address_limit(std::uint8_t type) noexcept {
    return type == 2 ? 3 : 0;
}

} // namespace kv
