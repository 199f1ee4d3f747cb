#include "api/connection_key.h"

#include <cctype>

#include "communication/serial/serial_address.h"

namespace kv {

std::uint32_t make_connection_key(std::uint8_t type, const std::string& address) {
    std::string key = type == 2 ? communication::serial_device_path(address) : address;
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::uint32_t t = (type ^ 0x811C9DC5u) * 16777619u;
    std::uint32_t h = 0x811C9DC5u;
    for (char c : key) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return t ^ (h * 2u);
}

} // namespace kv
