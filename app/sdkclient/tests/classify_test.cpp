#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "KvMfCardClass.h"
#include "KvReaderApiBase.h"
#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "reader/cards/simple_cards.h"
#include "sim_line.h"

namespace {

using namespace kvsim::cards;

// ATS with the historical bytes at positions 5-11.
std::vector<std::uint8_t> Ats(std::vector<std::uint8_t> historical) {
    std::vector<std::uint8_t> ats{0x0C, 0x75, 0x77, 0x80, 0x02};
    ats.insert(ats.end(), historical.begin(), historical.end());
    return ats;
}

const std::vector<std::uint8_t> PlusS = Ats({0xC1, 0x05, 0x2F, 0x2F, 0x00, 0x35, 0xC7});
const std::vector<std::uint8_t> PlusX = Ats({0xC1, 0x05, 0x2F, 0x2F, 0x01, 0xBC, 0xD6});
const std::vector<std::uint8_t> PlusSE = Ats({0xC1, 0x05, 0x21, 0x30, 0x10, 0xF6, 0xD1});
const std::vector<std::uint8_t> Other = Ats({0xC1, 0x05, 0x2F, 0x2F, 0x00, 0x35, 0xC8});
const std::vector<std::uint8_t> NoAts;

struct ClassCase {
    std::uint16_t sak;
    std::uint16_t atqa;
    std::vector<std::uint8_t> ats;
    bool sl3;
    TMfCardType type;
    TMfSecLevelType level;
};

TEST(MfClassification, TableOfCases) {
    const ClassCase cases[] = {
        {0x18, 0x0002, NoAts, false, CT_Classic_4K, LT_Classic},
        {0x20, 0x0044, PlusS, false, CT_Plus_S_2K_sl0, LT_Sl0},
        {0x20, 0x0042, PlusS, true, CT_Plus_S_4K_sl3, LT_Sl3},
        {0x20, 0x0002, PlusS, false, CT_Plus_S_4K_sl0, LT_Sl0},
        {0x20, 0x0004, PlusX, false, CT_Plus_X_2K_sl0, LT_Sl0},
        {0x20, 0x0042, PlusX, true, CT_Plus_X_4K_sl3, LT_Sl3},
        {0x20, 0x0044, PlusSE, true, CT_Plus_SE_1K_sl3, LT_Sl3},
        {0x20, 0x0044, PlusSE, false, CT_Plus_SE_1K_sl0, LT_Sl0},
        {0x20, 0x0044, Other, true, CT_Plus_Unc_Unc_sl3, LT_Sl3},
        {0x20, 0x0044, Other, false, CT_Plus_Unc_Unc_sl0, LT_Sl0},
        {0x20, 0x0344, NoAts, false, CT_Unknown, LT_None},
        {0x20, 0x0344, {0x06, 0x75, 0x77, 0x81, 0x02, 0x80}, false, CT_DesFire, LT_None},
        {0x08, 0x0004, NoAts, false, CT_Classic_1K, LT_Classic},
        {0x0108, 0x0004, NoAts, false, CT_Classic_1K, LT_Classic},
        {0x08, 0x0044, PlusS, false, CT_Plus_S_2K_sl1, LT_Sl1},
        {0x08, 0x0044, PlusX, false, CT_Plus_X_2K_sl1, LT_Sl1},
        {0x08, 0x0044, PlusSE, false, CT_Plus_SE_1K_sl1, LT_Sl1},
        {0x08, 0x0044, Other, false, CT_Plus_Unc_Unc_sl1, LT_Sl1},
        {0x18, 0x0042, PlusS, false, CT_Plus_S_4K_sl1, LT_Sl1},
        {0x18, 0x0042, PlusX, false, CT_Plus_X_4K_sl1, LT_Sl1},
        {0x18, 0x0042, PlusSE, false, CT_Plus_Unc_Unc_sl1, LT_Sl1},
        {0x09, 0x0004, NoAts, false, CT_Classic_mini, LT_Classic},
        {0x19, 0x0004, NoAts, false, CT_Classic_2K, LT_Classic},
        {0x28, 0x0004, PlusS, false, CT_Classic_1K_SmartMX, LT_Classic},
        {0x38, 0x0002, NoAts, false, CT_Classic_4K_SmartMX, LT_Classic},
        {0x10, 0x0044, NoAts, false, CT_Plus_X_2K_sl2, LT_Sl2},
        {0x11, 0x0042, NoAts, false, CT_Plus_X_4K_sl2, LT_Sl2},
        {0x01, 0x0044, NoAts, false, CT_Tag, LT_None},
        {0x00, 0x0044, NoAts, false, CT_Ultalight, LT_None},
        {0x0A, 0x0004, NoAts, false, CT_Unknown, LT_None},
    };
    for (const auto& c : cases) {
        TcardData card{};
        card.Sak = c.sak;
        card.Atqa = c.atqa;
        card.AtsSize = c.ats.empty() ? -1 : static_cast<std::int32_t>(c.ats.size());
        if (!c.ats.empty())
            std::memcpy(card.AtsBuf, c.ats.data(), c.ats.size());
        card.CardType = CT_Plus_EV1_4K_sl3;
        card.SecLevel = LT_Sl2;
        ClassifyMfCard(card, c.sl3);
        EXPECT_EQ(card.CardType, c.type) << std::hex << c.sak << " ats " << c.ats.size() << " sl3 " << c.sl3;
        EXPECT_EQ(card.SecLevel, c.level) << std::hex << c.sak;
    }
}

TEST(MfClassification, SectorAndTrailerOfABlock) {
    const std::uint8_t blocks[][3] = {{0, 0, 3},      {6, 1, 7},      {127, 31, 127}, {128, 32, 143},
                                      {130, 32, 143}, {144, 33, 159}, {255, 39, 255}};
    for (const auto& b : blocks) {
        const auto s = MfSectorOf(b[0]);
        EXPECT_EQ(s.sector, b[1]) << int(b[0]);
        EXPECT_EQ(s.trailer, b[2]) << int(b[0]);
    }
}

struct FamilyCase {
    const char* name;
    std::shared_ptr<card> sample;
    bool rats;
    TMfCardType type;
    TMfSecLevelType level;
};

const std::vector<std::uint8_t> Uid4{0x11, 0x22, 0x33, 0x44};
const std::vector<std::uint8_t> Uid7{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

TEST(MfClassification, OneCardOfEachSimulatedFamily) {
    TSimLine line;
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0));
    using plus = mifare_plus;
    const FamilyCase cases[] = {
        {"classic 1K", std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid4), false,
         CT_Classic_1K, LT_Classic},
        {"classic 4K", std::make_shared<mifare_classic>(mifare_classic::size::four_k, Uid7), false,
         CT_Classic_4K, LT_Classic},
        {"classic mini", std::make_shared<mifare_classic>(mifare_classic::size::mini, Uid4), false,
         CT_Classic_mini, LT_Classic},
        {"plus S 2K SL0", std::make_shared<plus>(plus::size::two_k, plus::variant::s, 0, Uid7), true,
         CT_Plus_S_2K_sl0, LT_Sl0},
        {"plus X 4K SL0", std::make_shared<plus>(plus::size::four_k, plus::variant::x, 0, Uid7), true,
         CT_Plus_X_4K_sl0, LT_Sl0},
        {"plus S 2K SL1", std::make_shared<plus>(plus::size::two_k, plus::variant::s, 1, Uid7), true,
         CT_Plus_S_2K_sl1, LT_Sl1},
        {"plus X 4K SL1", std::make_shared<plus>(plus::size::four_k, plus::variant::x, 1, Uid4), true,
         CT_Plus_X_4K_sl1, LT_Sl1},
        {"plus S 4K SL3", std::make_shared<plus>(plus::size::four_k, plus::variant::s, 3, Uid7), true,
         CT_Plus_S_4K_sl3, LT_Sl3},
        {"plus X 2K SL3", std::make_shared<plus>(plus::size::two_k, plus::variant::x, 3, Uid4), true,
         CT_Plus_X_2K_sl3, LT_Sl3},
        {"ultralight", std::make_shared<ultralight>(Uid7), false, CT_Ultalight, LT_None},
        {"desfire", std::make_shared<desfire>(Uid7), true, CT_DesFire, LT_None},
    };
    for (const auto& c : cases) {
        line.place(c.sample);
        TcardData card{};
        ASSERT_TRUE(facade.Iso_Ras(ET_SERIAL, line.address, 0, card, true)) << c.name;
        EXPECT_TRUE(card.RasOk) << c.name;
        EXPECT_EQ(card.RatsOk, c.rats) << c.name;
        EXPECT_EQ(std::memcmp(card.Uid, c.sample->uid().data(), c.sample->uid().size()), 0) << c.name;
        EXPECT_EQ(facade.Iso_CheckMfCardType(ET_SERIAL, line.address, 0, card), c.rats) << c.name;
        EXPECT_EQ(card.CardType, c.type) << c.name;
        EXPECT_EQ(card.SecLevel, c.level) << c.name;
    }
}

TEST(MfClassification, SelectionWithoutACardFailsAfterThreeAttempts) {
    TSimLine line;
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0));
    TcardData card{};
    card.CardType = CT_Classic_1K;
    card.SecLevel = LT_Classic;
    card.RasOk = true;
    EXPECT_FALSE(facade.Iso_Ras(ET_SERIAL, line.address, 0, card, false));
    EXPECT_FALSE(card.RasOk);
    const std::int32_t atsSize = card.AtsSize; // packed: no reference to the field
    EXPECT_EQ(atsSize, -1);
    EXPECT_EQ(card.CardType, CT_Unknown);
    EXPECT_EQ(card.SecLevel, LT_None);
    QString error;
    EXPECT_NE(facade.GetLasrErrorr(error), 0u);
    constexpr std::uint8_t IsoRasCommand = 21;
    auto hold = line.bus.hold();
    const auto& seen = line.reader.commands_seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), IsoRasCommand), 3);
}

} // namespace
