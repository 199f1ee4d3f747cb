#include "KvMfProfiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::uint8_t* Bytes(const TKvMfProfConfigs& b) {
    return &b.ProfConfigs[0][0];
}

std::size_t NonZeroCount(const TKvMfProfConfigs& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < sizeof b; ++i)
        n += Bytes(b)[i] != 0;
    return n;
}

TKvCardProf SampleCard() {
    TKvCardProf card;
    card.IsUsed = true;
    card.IsKeyCryptoB = true;
    card.IsKeyAesB = true;
    card.TransfDataType = TKvTransfDataType::Uid;
    card.NumerBlock = 6;
    card.CryptoKeyStr = "A0A1A2A3A4A5";
    card.AesKeyStr = "000102030405060708090A0B0C0D0E0F";
    return card;
}

TKvMobProf SampleMobile() {
    TKvMobProf mob;
    mob.IsUsed = true;
    mob.EnKeyGen = true;
    mob.EnKeyEmis = true;
    mob.AesKeyStr = "FFEEDDCCBBAA99887766554433221100";
    mob.Rssi = 70;
    mob.RssiHf = 45;
    mob.IsEnHfmode = true;
    mob.EnBicIb = true;
    mob.EnBle = true;
    mob.TimeLockKey = 5;
    mob.EnQr = true;
    mob.MinHour = 1;
    mob.LiveTime = 63;
    mob.PrcTime = 9;
    return mob;
}

TEST(Profiles, OnlyPaymentIsOneHeaderByte) {
    TKvPayProf pay{true};
    const TKvMfProfConfigs block = EncodeProfiles({}, {}, pay);
    EXPECT_EQ(block.ProfConfigs[0][1], 0xA8);
    EXPECT_EQ(NonZeroCount(block), 1u);

    TKvCardProf card = SampleCard();
    TKvMobProf mob = SampleMobile();
    TKvPayProf decodedPay;
    DecodeProfiles(block, card, mob, decodedPay);
    EXPECT_TRUE(decodedPay.IsUsed);
    EXPECT_FALSE(card.IsUsed);
    EXPECT_FALSE(mob.IsUsed);
}

TEST(Profiles, CardSlotBytes) {
    const TKvMfProfConfigs block = EncodeProfiles(SampleCard(), {}, {});
    const std::uint8_t* slot = block.ProfConfigs[0];
    EXPECT_EQ(slot[0], 6);
    EXPECT_EQ(slot[1], 0x9B);
    const std::uint8_t crypto[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    EXPECT_EQ(std::memcmp(slot + 2, crypto, 6), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(slot[8 + i], i);
    for (int i = 24; i < 160; ++i)
        EXPECT_EQ(Bytes(block)[i], 0) << i;
}

TEST(Profiles, MobileSlotBytes) {
    const TKvMfProfConfigs block = EncodeProfiles({}, SampleMobile(), {});
    const std::uint8_t* slot = block.ProfConfigs[0];
    const std::uint8_t head[] = {0x00, 0xCD, 70, 45, 0x19, 5, 0xFF, 9, 0xFF, 0xEE};
    EXPECT_EQ(std::memcmp(slot, head, sizeof head), 0);
    EXPECT_EQ(slot[23], 0x00);
    for (int i = 24; i < 32; ++i)
        EXPECT_EQ(slot[i], 0) << i;
}

TEST(Profiles, SlotOrderIsMobilePaymentCard) {
    const struct {
        bool mob, pay, card;
        std::uint8_t headers[5];
    } cases[] = {
        {true, true, true, {0xCD, 0xA8, 0x9B, 0, 0}}, {false, false, true, {0x9B, 0, 0, 0, 0}},
        {true, false, true, {0xCD, 0x9B, 0, 0, 0}},   {false, true, true, {0xA8, 0x9B, 0, 0, 0}},
        {false, false, false, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TKvCardProf card = SampleCard();
        TKvMobProf mob = SampleMobile();
        card.IsUsed = c.card;
        mob.IsUsed = c.mob;
        const TKvMfProfConfigs block = EncodeProfiles(card, mob, TKvPayProf{c.pay});
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(block.ProfConfigs[k][1], c.headers[k]) << "slot " << k;
    }
}

TEST(Profiles, RoundTripKeepsEveryField) {
    TKvMobProf mob = SampleMobile();
    TKvCardProf card = SampleCard();
    const TKvMfProfConfigs block = EncodeProfiles(card, mob, TKvPayProf{true});
    TKvCardProf card2;
    TKvMobProf mob2;
    TKvPayProf pay2;
    DecodeProfiles(block, card2, mob2, pay2);
    EXPECT_EQ(card2, card);
    EXPECT_EQ(mob2, mob);
    EXPECT_TRUE(pay2.IsUsed);

    // Only zero or non-zero survives of MinHour; LiveTime keeps six bits.
    mob.MinHour = 7;
    mob.LiveTime = 64 + 5;
    DecodeProfiles(EncodeProfiles({}, mob, {}), card2, mob2, pay2);
    EXPECT_EQ(mob2.MinHour, 1);
    EXPECT_EQ(mob2.LiveTime, 5);
}

TEST(Profiles, DecodingSkipsUnusedIgnoredAndLateSlots) {
    TKvMfProfConfigs block;
    std::memset(&block, 0, sizeof block);
    block.ProfConfigs[3][1] = 0xA8; // slot 3 is never examined
    block.ProfConfigs[4][1] = 0x80;
    block.ProfConfigs[0][1] = 0x28; // type payment but not in use
    block.ProfConfigs[1][1] = 0xE0; // type 3
    TKvCardProf card = SampleCard();
    TKvMobProf mob = SampleMobile();
    TKvPayProf pay{true};
    DecodeProfiles(block, card, mob, pay);
    EXPECT_FALSE(card.IsUsed);
    EXPECT_FALSE(mob.IsUsed);
    EXPECT_FALSE(pay.IsUsed);
}

TEST(Profiles, LaterSlotOfTheSameTypeWins) {
    TKvMfProfConfigs block;
    std::memset(&block, 0, sizeof block);
    block.ProfConfigs[0][0] = 4;
    block.ProfConfigs[0][1] = 0x80;
    block.ProfConfigs[2][0] = 9;
    block.ProfConfigs[2][1] = 0x88;
    TKvCardProf card;
    TKvMobProf mob;
    TKvPayProf pay;
    DecodeProfiles(block, card, mob, pay);
    EXPECT_TRUE(card.IsUsed);
    EXPECT_EQ(card.NumerBlock, 9);
    EXPECT_EQ(card.TransfDataType, TKvTransfDataType::Data);
    EXPECT_EQ(card.CryptoKeyStr, "000000000000");
    EXPECT_EQ(card.AesKeyStr, std::string(32, '0'));
}

} // namespace
