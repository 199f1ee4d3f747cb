// Per-device RC4 stream state. One state serves both directions: requests and replies
// advance it in the order they travel, and the reader keeps an identical copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::rbus {

struct device_cipher {
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    std::array<std::uint8_t, 256> s{};

    // Key schedule with a one-byte key; key 0 leaves S the identity permutation.
    static device_cipher from_key(std::uint8_t key) noexcept;
    // Keyed with an arbitrary key (standard RC4 key schedule), for known-answer checks.
    static device_cipher from_key_bytes(const std::uint8_t* key, std::size_t length) noexcept;

    // Enciphers or deciphers in place (the same operation).
    void apply(std::uint8_t* data, std::size_t length) noexcept;
};

static_assert(sizeof(device_cipher) == 258);

} // namespace kv::rbus
