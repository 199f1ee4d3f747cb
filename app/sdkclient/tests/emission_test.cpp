#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "KvReaderApiBase.h"
#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "sim_line.h"

namespace {

using namespace kvsim::cards;
using namespace std::chrono_literals;

const std::vector<std::uint8_t> Uid7{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
const QString TransportKey = QStringLiteral("FFFFFFFFFFFF");
const QString DataText = QStringLiteral("00112233445566778899AABBCCDDEEFF");
const QString AesA = QStringLiteral("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
const QString AesB = QStringLiteral("B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF");
constexpr std::uint8_t Block = 6; // sector 1, trailer 7

block_data Bytes(const QString& hex) {
    block_data out{};
    TKvReaderBase::HexStringToArray(hex, out.data(), static_cast<std::uint8_t>(out.size()));
    return out;
}

aes_key Aes(const QString& hex) {
    return Bytes(hex);
}

class Emission : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0)); }

    // Selects and classifies the card in the field, as the emission page does first.
    TcardData Identify() {
        TcardData card{};
        facade.Iso_Ras(ET_SERIAL, line.address, 0, card, true);
        facade.Iso_CheckMfCardType(ET_SERIAL, line.address, 0, card);
        return card;
    }
    bool Emit(const TEmissionData& data) {
        return facade.Emission(ET_SERIAL, line.address, 0, Identify(), data);
    }

    static TEmissionData ClassicData(const QString& current, const QString& targetA, const QString& targetB) {
        TEmissionData e;
        e.CryptoKey = current;
        e.TargetCryptoKeyA = targetA;
        e.TargetCryptoKeyB = targetB;
        e.TargetAesKeyA = AesA;
        e.TargetAesKeyB = AesB;
        e.Data = DataText;
        e.block = Block;
        return e;
    }

    TSimLine line;
    TKvReaderBase facade{std::make_shared<TServiceStub>()};
};

TEST_F(Emission, ClassicWithTheSameTargetKeyGetsOnlyItsDataBlock) {
    auto card = line.place(std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid7));
    const block_data trailer = card->memory().raw(7);
    ASSERT_TRUE(Emit(ClassicData(TransportKey, TransportKey, QStringLiteral("B0B1B2B3B4B5"))));
    auto hold = line.bus.hold();
    EXPECT_EQ(card->memory().raw(Block), Bytes(DataText));
    EXPECT_EQ(card->memory().raw(7), trailer) << "the keys were already the target keys";
}

TEST_F(Emission, ClassicWithAnotherTargetKeyGetsItsTrailerWritten) {
    auto card = line.place(std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid7));
    ASSERT_TRUE(
        Emit(ClassicData(TransportKey, QStringLiteral("A0A1A2A3A4A5"), QStringLiteral("B0B1B2B3B4B5"))));
    {
        auto hold = line.bus.hold();
        EXPECT_EQ(card->memory().raw(Block), Bytes(DataText));
        EXPECT_EQ(card->memory().raw(7), Bytes(QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4B5")));
    }
    // The old key no longer opens the sector; the new one does.
    auto again = ClassicData(TransportKey, TransportKey, TransportKey);
    again.Data = QStringLiteral("01");
    EXPECT_FALSE(Emit(again));
    QString error;
    EXPECT_NE(facade.GetLasrErrorr(error), 0u);
    again.CryptoKey = QStringLiteral("A0A1A2A3A4A5");
    again.TargetCryptoKeyA = again.CryptoKey;
    ASSERT_TRUE(Emit(again));
    auto hold = line.bus.hold();
    EXPECT_EQ(card->memory().raw(Block), Bytes(QStringLiteral("01")));
}

TEST_F(Emission, ClassicWithTheUidAsData) {
    auto card = line.place(std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid7));
    auto e = ClassicData(TransportKey, TransportKey, TransportKey);
    e.CopyUid = true;
    ASSERT_TRUE(Emit(e));
    block_data expected{};
    std::copy(Uid7.begin(), Uid7.end(), expected.begin());
    auto hold = line.bus.hold();
    EXPECT_EQ(card->memory().raw(Block), expected);
}

TEST_F(Emission, ClassicCurrentKeyAsKeyB) {
    constexpr std::uint8_t AuthorizeClassicCommand = 25;
    line.place(std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid7));
    auto e = ClassicData(TransportKey, TransportKey, TransportKey);
    e.IsCryptoB = true;
    // In the transport configuration key B is readable and so opens nothing.
    EXPECT_FALSE(Emit(e));
    auto hold = line.bus.hold();
    const auto request = line.reader.state().last_payload(AuthorizeClassicCommand);
    ASSERT_EQ(request.size(), 8u);
    EXPECT_EQ(request[0], Block);
    EXPECT_EQ(request[1], 1) << "key type B";
}

TEST_F(Emission, PlusSl0TakenToSl1AndWrittenAsClassic) {
    auto card =
        line.place(std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::s, 0, Uid7));
    auto e = ClassicData(TransportKey, TransportKey, TransportKey);
    e.MfTargetLevel = Tl_SL1;
    ASSERT_TRUE(Emit(e));
    auto hold = line.bus.hold();
    EXPECT_EQ(card->level(), 1);
    EXPECT_EQ(card->key(mifare_plus::card_master_key), Aes(AesA));
    EXPECT_EQ(card->key(mifare_plus::level3_switch_key), Aes(AesA));
    EXPECT_EQ(card->key(mifare_plus::first_sector_key + 2), Aes(AesA));
    EXPECT_EQ(card->key(mifare_plus::first_sector_key + 3), Aes(AesB));
    EXPECT_EQ(card->memory().raw(Block), Bytes(DataText));
}

TEST_F(Emission, PlusSl0TakenToSl3AndWrittenWithAes) {
    auto card = line.place(
        std::make_shared<mifare_plus>(mifare_plus::size::four_k, mifare_plus::variant::x, 0, Uid7));
    auto e = ClassicData(TransportKey, TransportKey, TransportKey);
    e.MfTargetLevel = Tl_SL3;
    e.block = 130; // sector 32 of the 4K layout
    ASSERT_TRUE(Emit(e));
    auto hold = line.bus.hold();
    EXPECT_EQ(card->level(), 3);
    EXPECT_EQ(card->key(mifare_plus::first_sector_key + 64), Aes(AesA));
    EXPECT_EQ(card->memory().raw(130), Bytes(DataText));
}

TEST_F(Emission, PlusSl3WrittenWithItsAesKey) {
    auto card = std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::s, 3, Uid7);
    const QString current = QStringLiteral("C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF");
    card->set_key(mifare_plus::first_sector_key + 2, Aes(current));
    line.place(card);
    auto e = ClassicData(TransportKey, TransportKey, TransportKey);
    e.AesKey = AesA;
    EXPECT_FALSE(Emit(e)) << "a wrong AES key";
    e.AesKey = current;
    ASSERT_TRUE(Emit(e));
    auto hold = line.bus.hold();
    EXPECT_EQ(card->memory().raw(Block), Bytes(DataText));
    EXPECT_EQ(card->level(), 3);
}

TEST_F(Emission, PlusSl1LeftAtSl1WhenTheTargetIsSl3ButTheSwitchKeyIsWrong) {
    auto card = std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::s, 1, Uid7);
    card->set_key(mifare_plus::level3_switch_key, Aes(AesB));
    line.place(card);
    auto e = ClassicData(TransportKey, TransportKey, TransportKey);
    e.MfTargetLevel = Tl_SL3;
    EXPECT_FALSE(Emit(e));
    auto hold = line.bus.hold();
    EXPECT_EQ(card->level(), 1);
    EXPECT_NE(card->memory().raw(Block), Bytes(DataText));
}

TEST_F(Emission, CardRemovedBetweenPhasesCanBeFinishedLater) {
    auto card =
        line.place(std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::s, 0, Uid7));
    auto e = ClassicData(TransportKey, TransportKey, TransportKey);
    e.MfTargetLevel = Tl_SL1;
    const TcardData before = Identify();
    auto running = std::async(std::launch::async,
                              [&] { return facade.Emission(ET_SERIAL, line.address, 0, before, e); });
    // Phase 1 commits the card to level 1; the card leaves during the pause before phase 4.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        {
            auto hold = line.bus.hold();
            if (card->level() == 1) {
                line.reader.state().remove();
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "phase 1 never committed";
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(running.get());
    {
        auto hold = line.bus.hold();
        EXPECT_NE(card->memory().raw(Block), Bytes(DataText));
    }
    line.place(card);
    const TcardData after = Identify();
    EXPECT_EQ(after.SecLevel, LT_Sl1) << "seen at its new level";
    ASSERT_TRUE(facade.Emission(ET_SERIAL, line.address, 0, after, e));
    auto hold = line.bus.hold();
    EXPECT_EQ(card->memory().raw(Block), Bytes(DataText));
}

} // namespace
