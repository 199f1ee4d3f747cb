#include <gtest/gtest.h>

#include "reader/cards/mifare_classic.h"

namespace {

using namespace kvsim::cards;

const classic_key default_key = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const classic_key key_a = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const classic_key key_b = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

block_data trailer(const classic_key& a, access_conditions conditions, const classic_key& b) {
    block_data t{};
    std::copy(a.begin(), a.end(), t.begin());
    const auto bits = encode_access_bits(conditions);
    std::copy(bits.begin(), bits.end(), t.begin() + 6);
    t[9] = 0x69;
    std::copy(b.begin(), b.end(), t.begin() + 10);
    return t;
}

TEST(MifareMemory, GeometryOfSmallAndLargeSectors) {
    EXPECT_EQ(mifare_memory::sector_of(5), 1u);
    EXPECT_EQ(mifare_memory::trailer_of(5), 7u);
    EXPECT_EQ(mifare_memory::sector_of(128), 32u);
    EXPECT_EQ(mifare_memory::trailer_of(130), 143u);
    EXPECT_EQ(mifare_memory::sector_of(255), 39u);
    mifare_classic mini(mifare_classic::size::mini, {1, 2, 3, 4});
    mifare_classic four(mifare_classic::size::four_k, {1, 2, 3, 4});
    EXPECT_EQ(mini.memory().block_count(), 20u);
    EXPECT_EQ(four.memory().block_count(), 256u);
}

TEST(MifareMemory, ManufacturerBlockCarriesUidCheckByteSakAndAtqa) {
    mifare_classic card(mifare_classic::size::one_k, {0x11, 0x22, 0x33, 0x44});
    const auto& first = card.memory().raw(0);
    EXPECT_EQ(first[4], 0x11 ^ 0x22 ^ 0x33 ^ 0x44);
    EXPECT_EQ(first[5], 0x08);
    EXPECT_EQ(first[6], 0x04);
}

TEST(MifareMemory, ReadAndWriteNeedAuthenticationToTheBlocksSector) {
    mifare_classic card(mifare_classic::size::one_k, {1, 2, 3, 4});
    block_data data{};
    EXPECT_EQ(card.read_block(4, data), outcome::denied);
    ASSERT_EQ(card.authenticate_classic(4, key_slot::a, default_key), outcome::done);
    data.fill(0x5A);
    EXPECT_EQ(card.write_block(5, data), outcome::done);
    EXPECT_EQ(card.write_block(8, data), outcome::denied); // another sector
    EXPECT_EQ(card.authenticate_classic(4, key_slot::a, key_a), outcome::denied);
    EXPECT_EQ(card.read_block(5, data), outcome::denied); // a failed authentication ends the session
    card.deactivate();
    ASSERT_EQ(card.authenticate_classic(6, key_slot::a, default_key), outcome::done);
    block_data back{};
    ASSERT_EQ(card.read_block(5, back), outcome::done);
    EXPECT_EQ(back[0], 0x5A);
}

TEST(MifareMemory, BlockZeroIsNeverWritten) {
    mifare_classic card(mifare_classic::size::one_k, {1, 2, 3, 4});
    ASSERT_EQ(card.authenticate_classic(0, key_slot::a, default_key), outcome::done);
    EXPECT_EQ(card.write_block(0, block_data{}), outcome::denied);
}

TEST(MifareMemory, TrailerReadsHideKeyAAndShowKeyBOnlyWhereReadable) {
    mifare_classic card(mifare_classic::size::one_k, {1, 2, 3, 4});
    ASSERT_EQ(card.authenticate_classic(7, key_slot::a, default_key), outcome::done);
    block_data t{};
    ASSERT_EQ(card.read_block(7, t), outcome::done);
    EXPECT_EQ(t, (block_data{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Trailer condition 011: keys written with key B only; key B unreadable.
    ASSERT_EQ(card.write_block(7, trailer(key_a, {0, 0, 0, 3}, key_b)), outcome::done);
    ASSERT_EQ(card.authenticate_classic(7, key_slot::a, key_a), outcome::done);
    ASSERT_EQ(card.read_block(7, t), outcome::done);
    EXPECT_EQ(t[10], 0);
    EXPECT_EQ(t[6], card.memory().raw(7)[6]);
}

TEST(MifareMemory, KeyBGrantsNothingWhileReadable) {
    mifare_classic card(mifare_classic::size::one_k, {1, 2, 3, 4});
    ASSERT_EQ(card.authenticate_classic(4, key_slot::b, default_key), outcome::done);
    block_data data{};
    EXPECT_EQ(card.read_block(4, data), outcome::denied);
}

TEST(MifareMemory, TrailerWritesFollowTheRightsOfTheKeyUsed) {
    mifare_classic card(mifare_classic::size::one_k, {1, 2, 3, 4});
    ASSERT_EQ(card.authenticate_classic(4, key_slot::a, default_key), outcome::done);
    ASSERT_EQ(card.write_block(7, trailer(key_a, {4, 4, 4, 3}, key_b)), outcome::done);
    // Now data: read A|B, write B; trailer 011: keys and access bits written by key B.
    ASSERT_EQ(card.authenticate_classic(4, key_slot::a, key_a), outcome::done);
    EXPECT_EQ(card.write_block(4, block_data{1}), outcome::denied);
    EXPECT_EQ(card.write_block(7, trailer(default_key, {0, 0, 0, 1}, default_key)), outcome::denied);
    ASSERT_EQ(card.authenticate_classic(4, key_slot::b, key_b), outcome::done);
    EXPECT_EQ(card.write_block(4, block_data{1}), outcome::done);
    // Access bytes that do not decode are refused rather than locking the sector.
    auto broken = trailer(key_a, {4, 4, 4, 3}, key_b);
    broken[7] ^= 0x01;
    EXPECT_EQ(card.write_block(7, broken), outcome::denied);
}

TEST(MifareMemory, LargeSectorsShareConditionsInGroupsOfFiveBlocks) {
    mifare_classic card(mifare_classic::size::four_k, {1, 2, 3, 4});
    ASSERT_EQ(card.authenticate_classic(128, key_slot::a, default_key), outcome::done);
    // Group 1 (blocks 133-137 of sector 32) read-only.
    ASSERT_EQ(card.write_block(143, trailer(default_key, {0, 2, 0, 1}, default_key)), outcome::done);
    ASSERT_EQ(card.authenticate_classic(128, key_slot::a, default_key), outcome::done);
    EXPECT_EQ(card.write_block(132, block_data{}), outcome::done);
    EXPECT_EQ(card.write_block(133, block_data{}), outcome::denied);
    EXPECT_EQ(card.write_block(137, block_data{}), outcome::denied);
    EXPECT_EQ(card.write_block(138, block_data{}), outcome::done);
}

} // namespace
