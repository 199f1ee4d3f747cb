#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "rbus/device_cipher.h"

namespace {

using kv::rbus::device_cipher;
using bytes = std::vector<std::uint8_t>;

bytes keystream(const bytes& key, std::size_t offset, std::size_t length) {
    auto state = device_cipher::from_key_bytes(key.data(), key.size());
    bytes skip(offset, 0);
    state.apply(skip.data(), skip.size());
    bytes out(length, 0);
    state.apply(out.data(), out.size());
    return out;
}

TEST(DeviceCipher, Rfc6229KeystreamVectors) {
    const struct {
        bytes key;
        std::size_t offset;
        bytes stream;
    } cases[] = {
        {{0x01, 0x02, 0x03, 0x04, 0x05},
         0,
         {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8}},
        {{0x01, 0x02, 0x03, 0x04, 0x05},
         16,
         {0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc, 0x82, 0xd5, 0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19}},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         0,
         {0x97, 0xab, 0x8a, 0x1b, 0xf0, 0xaf, 0xb9, 0x61, 0x32, 0xf2, 0xf6, 0x72, 0x58, 0xda, 0x15, 0xa8}},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10},
         0,
         {0x9a, 0xc7, 0xcc, 0x9a, 0x60, 0x9d, 0x1e, 0xf7, 0xb2, 0x93, 0x28, 0x99, 0xcd, 0xe4, 0x1b, 0x97}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keystream(c.key, c.offset, c.stream.size()), c.stream) << "offset " << c.offset;
}

TEST(DeviceCipher, ClassicPlaintextVectors) {
    const struct {
        std::string key, plain;
        bytes cipher;
    } cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
    };
    for (const auto& c : cases) {
        auto state =
            device_cipher::from_key_bytes(reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size());
        bytes data(c.plain.begin(), c.plain.end());
        state.apply(data.data(), data.size());
        EXPECT_EQ(data, c.cipher) << c.key;
    }
}

TEST(DeviceCipher, OneByteKeyScheduleAndZeroKey) {
    const std::uint8_t k = 0x37;
    const auto a = device_cipher::from_key(k);
    const auto b = device_cipher::from_key_bytes(&k, 1);
    EXPECT_EQ(a.s, b.s);

    // Key 0 skips the schedule: identity permutation, yet the keystream still runs.
    auto zero = device_cipher::from_key(0);
    std::array<std::uint8_t, 256> identity{};
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(zero.s, identity);
    EXPECT_EQ(zero.i, 0);
    EXPECT_EQ(zero.j, 0);
    bytes data(4, 0);
    zero.apply(data.data(), data.size());
    EXPECT_NE(data, bytes(4, 0));
}

TEST(DeviceCipher, SharedStateAdvancesWithEveryByte) {
    auto state = device_cipher::from_key(0x42);
    bytes first(6, 0xAA), second(6, 0xAA);
    state.apply(first.data(), first.size());
    state.apply(second.data(), second.size());
    EXPECT_NE(first, second);
}

} // namespace
