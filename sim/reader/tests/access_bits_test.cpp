#include <gtest/gtest.h>

#include "reader/cards/access_bits.h"

namespace {

using namespace kvsim::cards;

TEST(AccessBits, TransportConfigurationDecodes) {
    const std::uint8_t bytes[] = {0xFF, 0x07, 0x80};
    const auto conditions = decode_access_bits(bytes);
    ASSERT_TRUE(conditions);
    EXPECT_EQ(*conditions, (access_conditions{0, 0, 0, 1}));
}

TEST(AccessBits, EncodeDecodeRoundTripForEveryConditionInEveryGroup) {
    for (std::uint8_t group = 0; group < 4; ++group)
        for (std::uint8_t condition = 0; condition < 8; ++condition) {
            access_conditions wanted{0, 0, 0, 1};
            wanted[group] = condition;
            const auto bytes = encode_access_bits(wanted);
            const auto decoded = decode_access_bits(bytes.data());
            ASSERT_TRUE(decoded) << int(group) << " " << int(condition);
            EXPECT_EQ(*decoded, wanted);
        }
}

TEST(AccessBits, BrokenInvertedCopyIsRejected) {
    const std::uint8_t bytes[] = {0xFF, 0x0F, 0x80}; // C3 copy does not match
    EXPECT_FALSE(decode_access_bits(bytes));
}

TEST(AccessBits, WellKnownTrailerValues) {
    // FF 07 80: transport; 78 77 88: data key A read / key B write, trailer 011;
    // 7F 07 88: trailer 011, data 000.
    struct row {
        std::uint8_t bytes[3];
        access_conditions expected;
    };
    const row rows[] = {
        {{0xFF, 0x07, 0x80}, {0, 0, 0, 1}},
        {{0x78, 0x77, 0x88}, {4, 4, 4, 3}},
        {{0x7F, 0x07, 0x88}, {0, 0, 0, 3}},
    };
    for (const auto& r : rows) {
        const auto decoded = decode_access_bits(r.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, r.expected);
    }
}

TEST(AccessBits, DataRightsByCondition) {
    struct row {
        std::uint8_t condition;
        bool read_a, read_b, write_a, write_b;
    };
    const row rows[] = {
        {0, true, true, true, true},   {1, true, true, false, false},   {2, true, true, false, false},
        {3, false, true, false, true}, {4, true, true, false, true},    {5, false, true, false, false},
        {6, true, true, false, true},  {7, false, false, false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(data_read_allowed(r.condition, key_slot::a), r.read_a) << int(r.condition);
        EXPECT_EQ(data_read_allowed(r.condition, key_slot::b), r.read_b) << int(r.condition);
        EXPECT_EQ(data_write_allowed(r.condition, key_slot::a), r.write_a) << int(r.condition);
        EXPECT_EQ(data_write_allowed(r.condition, key_slot::b), r.write_b) << int(r.condition);
    }
}

TEST(AccessBits, TrailerRightsAndReadableKeyB) {
    EXPECT_TRUE(trailer_rights_of(1, key_slot::a).access_write);
    EXPECT_FALSE(trailer_rights_of(3, key_slot::a).key_a_write);
    EXPECT_TRUE(trailer_rights_of(3, key_slot::b).key_a_write);
    EXPECT_TRUE(trailer_rights_of(3, key_slot::a).access_read);
    EXPECT_FALSE(trailer_rights_of(7, key_slot::b).key_b_write);
    for (std::uint8_t c : {0, 1, 2})
        EXPECT_TRUE(key_b_readable(c));
    for (std::uint8_t c : {3, 4, 5, 6, 7})
        EXPECT_FALSE(key_b_readable(c));
}

} // namespace
