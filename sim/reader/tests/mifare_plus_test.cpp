#include <gtest/gtest.h>

#include "reader/cards/mifare_plus.h"

namespace {

using namespace kvsim::cards;
using bytes = std::vector<std::uint8_t>;

const std::vector<std::uint8_t> uid7 = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

aes_key key_of(std::uint8_t fill) {
    aes_key k;
    k.fill(fill);
    return k;
}

bytes write_perso(std::uint16_t address, const aes_key& value) {
    bytes command{0xA8, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)};
    command.insert(command.end(), value.begin(), value.end());
    return command;
}

void activate(card& c) {
    c.select();
    ASSERT_TRUE(c.activate_layer4());
}

TEST(MifarePlus, SelectionValuesFollowTheLevel) {
    mifare_plus sl0(mifare_plus::size::four_k, mifare_plus::variant::s, 0, uid7);
    mifare_plus sl1(mifare_plus::size::two_k, mifare_plus::variant::x, 1, uid7);
    EXPECT_EQ(sl0.sak(), 0x20);
    EXPECT_EQ(sl0.atqa(), 0x0042);
    EXPECT_EQ(sl0.type_code(), 13);
    EXPECT_EQ(sl1.sak(), 0x08);
    EXPECT_EQ(sl1.atqa(), 0x0044);
    EXPECT_EQ(sl1.type_code(), 9);
    const auto s_ats = sl0.ats();
    const auto x_ats = sl1.ats();
    EXPECT_EQ(s_ats.size(), 12u);
    EXPECT_EQ(bytes(s_ats.begin() + 9, s_ats.end()), (bytes{0x00, 0x35, 0xC7}));
    EXPECT_EQ(bytes(x_ats.begin() + 9, x_ats.end()), (bytes{0x01, 0xBC, 0xD6}));
}

TEST(MifarePlus, PersonalisationNeedsTheMandatoryKeysBeforeCommit) {
    mifare_plus card(mifare_plus::size::two_k, mifare_plus::variant::s, 0, uid7);
    EXPECT_FALSE(card.exchange({0xAA})) << "silent without ISO/IEC 14443-4 activation";
    activate(card);
    EXPECT_EQ(card.exchange(write_perso(0x9000, key_of(1))), bytes{0x90});
    EXPECT_EQ(card.exchange(write_perso(0x9001, key_of(1))), bytes{0x90});
    EXPECT_EQ(card.exchange({0xAA}), bytes{0x0B});
    EXPECT_EQ(card.exchange(write_perso(0x9003, key_of(3))), bytes{0x90});
    EXPECT_EQ(card.exchange(write_perso(0x4000 + 2 * 5, key_of(0x5A))), bytes{0x90});
    EXPECT_EQ(card.exchange(write_perso(0x7777, key_of(0))), bytes{0x09});
    EXPECT_EQ(card.exchange(bytes{0xA8, 0x00, 0x90}), bytes{0x0C});
    EXPECT_EQ(card.exchange({0x78}), bytes{0x0B}) << "no SL3 reset-auth at SL0";
    EXPECT_EQ(card.authenticate_classic(4, key_slot::a, classic_key{}), outcome::denied);
    EXPECT_EQ(card.exchange({0xAA}), bytes{0x90});
    EXPECT_EQ(card.level(), 1);
    EXPECT_FALSE(card.selected()) << "the new level needs a new activation";
    EXPECT_EQ(card.key(0x4000 + 10), key_of(0x5A));
}

TEST(MifarePlus, Level1IsClassicCompatibleAndTheSwitchKeyMovesItToLevel3) {
    mifare_plus card(mifare_plus::size::two_k, mifare_plus::variant::x, 1, uid7);
    card.set_key(mifare_plus::level3_switch_key, key_of(3));
    card.set_key(0x4000 + 2 * 1, key_of(0x41));
    classic_key transport;
    transport.fill(0xFF);
    card.select();
    ASSERT_EQ(card.authenticate_classic(4, key_slot::a, transport), outcome::done);
    ASSERT_EQ(card.write_block(4, block_data{7}), outcome::done);

    activate(card);
    EXPECT_EQ(card.authenticate_aes(mifare_plus::level3_switch_key, key_of(4)), outcome::denied);
    EXPECT_EQ(card.level(), 1);
    EXPECT_EQ(card.authenticate_aes(0x4000 + 2, key_of(0x41)), outcome::denied) << "no sector keys at SL1";
    EXPECT_EQ(card.authenticate_aes(mifare_plus::level3_switch_key, key_of(3)), outcome::done);
    EXPECT_EQ(card.level(), 3);
    EXPECT_EQ(card.sak(), 0x20);
    EXPECT_FALSE(card.layer4_active());

    activate(card);
    EXPECT_EQ(card.authenticate_classic(4, key_slot::a, transport), outcome::denied);
    block_data data{};
    EXPECT_EQ(card.read_block(4, data), outcome::denied);
    ASSERT_EQ(card.authenticate_aes(0x4000 + 2, key_of(0x41)), outcome::done);
    ASSERT_EQ(card.read_block(4, data), outcome::done);
    EXPECT_EQ(data[0], 7) << "data survive the switch";
    EXPECT_EQ(card.read_block(8, data), outcome::denied) << "only the authenticated sector";
    EXPECT_EQ(card.exchange({0x78}), bytes{0x90});
    EXPECT_EQ(card.read_block(4, data), outcome::denied) << "reset-auth ends the session";
}

TEST(MifarePlus, Level3SectorKeysAAndBAndUnwrittenKeysAreAllFF) {
    mifare_plus card(mifare_plus::size::four_k, mifare_plus::variant::s, 3, uid7);
    activate(card);
    block_keys keys;
    keys.aes = key_of(0xFF);
    keys.aes_slot = key_slot::b;
    EXPECT_EQ(card.authenticate_block(200, keys), outcome::done);
    EXPECT_EQ(card.write_block(200, block_data{9}), outcome::done);
    EXPECT_EQ(card.authenticate_aes(0x4000 + 2 * 40, key_of(0xFF)), outcome::denied)
        << "past the last sector";
}

} // namespace
