#include "rbus/device_cipher.h"

#include <numeric>
#include <utility>

namespace kv::rbus {

device_cipher device_cipher::from_key(std::uint8_t key) noexcept {
    if (key == 0) {
        device_cipher state;
        std::iota(state.s.begin(), state.s.end(), 0);
        return state;
    }
    return from_key_bytes(&key, 1);
}

device_cipher device_cipher::from_key_bytes(const std::uint8_t* key, std::size_t length) noexcept {
    device_cipher state;
    std::iota(state.s.begin(), state.s.end(), 0);
    std::uint8_t j = 0;
    for (unsigned x = 0; x < 256; ++x) {
        j = static_cast<std::uint8_t>(j + state.s[x] + key[x % length]);
        std::swap(state.s[x], state.s[j]);
    }
    return state;
}

void device_cipher::apply(std::uint8_t* data, std::size_t length) noexcept {
    for (std::size_t n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        data[n] ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
}

} // namespace kv::rbus
