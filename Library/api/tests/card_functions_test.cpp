#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "reader/cards/simple_cards.h"
#include "reader_fixture.h"

namespace {

using kv::testing::bytes;
using namespace kvsim::cards;

const bytes uid4 = {0xDE, 0xAD, 0xBE, 0xEF};
const bytes uid7 = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

class CardFunctions : public kv::testing::ReaderFixture {
protected:
    void SetUp() override { ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS); }
};

TEST_F(CardFunctions, GetCardWithoutACardReportsStatus1AndLeavesTheBuffer) {
    KV_CloseDevice(&endpoint, 0);
    std::uint8_t status = 0, buffer[8];
    std::int32_t length = -1;
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(KV_GetCard(&endpoint, 0, &status, buffer, sizeof buffer, &length), KV_SUCCESS)
        << "needs no key exchange";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(sim.connections(line_name).back()->writes().back(), (bytes{0x00, 0x0F}));
}

TEST_F(CardFunctions, GetCardCopiesWhatFitsAndReportsTheFullLength) {
    place(std::make_shared<mifare_classic>(mifare_classic::size::one_k, uid4));
    const bytes code = {9, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0};
    struct {
        std::int32_t size;
        bytes expected;
    } const cases[] = {
        {4, {9, 0xDE, 0xAD, 0xBE}},
        {12, {9, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0}},
        {0, {}},
        {-5, {}},
    };
    for (const auto& c : cases) {
        std::uint8_t status = 0, buffer[12];
        std::int32_t length = 0;
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(KV_GetCard(&endpoint, 0, &status, buffer, c.size, &length), KV_SUCCESS) << c.size;
        EXPECT_EQ(status, 9);
        EXPECT_EQ(length, 8);
        const std::size_t shown = c.expected.size();
        EXPECT_EQ(bytes(buffer, buffer + shown), c.expected) << c.size;
        if (shown < sizeof buffer) {
            EXPECT_EQ(buffer[shown], 0xEE) << "nothing beyond the buffer's size";
        }
    }
    EXPECT_EQ(KV_GetCard(&endpoint, 0, nullptr, nullptr, 8, nullptr), KV_SUCCESS);
}

TEST_F(CardFunctions, GetCardAddressesTheReaderByItsPollBytes) {
    auto& third = bus.attach(3);
    {
        auto hold = bus.hold();
        third.state().place(std::make_shared<ultralight>(uid7));
    }
    std::uint8_t status = 0, buffer[8];
    ASSERT_EQ(KV_GetCard(&endpoint, 3, &status, buffer, sizeof buffer, nullptr), KV_SUCCESS);
    EXPECT_EQ(status, 9);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(sim.connections(line_name).back()->writes().back(), (bytes{0x03, 0x0C}));
    EXPECT_EQ(state().card_polls, 0u);
    const auto before = wire();
    EXPECT_EQ(KV_GetCard(&endpoint, 4, &status, buffer, sizeof buffer, nullptr), KV_INVALID_DEVICE_ADDRESS);
    EXPECT_EQ(KV_GetCard(nullptr, 0, &status, buffer, sizeof buffer, nullptr), KV_INVALID_ARGUMENT);
    EXPECT_EQ(wire(), before);
}

TEST_F(CardFunctions, SilentPollFailsAndKeepsTheKey) {
    reader.faults().silent = true;
    std::uint8_t status = 0;
    EXPECT_EQ(KV_GetCard(&endpoint, 0, &status, nullptr, 0, nullptr), KV_DEVICE_NOT_RESPONDING);
    EXPECT_EQ(device_state(), kv::state_ready);
}

TEST_F(CardFunctions, EveryCardOperationNeedsAKeyedDeviceAndLeavesTheWireAlone) {
    KV_CloseDevice(&endpoint, 0);
    const auto before = wire();
    std::uint8_t buffer[16] = {};
    _KV_CARD_MEMORY memory{};
    _KV_CARD_AUTH_PARAMS params{};
    const std::function<KV_RESULT()> operations[] = {
        [&] { return KV_ResetField(&endpoint, 0); },
        [&] { return KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, buffer, 8); },
        [&] { return KV_Iso_Rats(&endpoint, 0, buffer, 16, nullptr); },
        [&] { return KV_Iso_Exchange(&endpoint, 0, buffer, 1, buffer, 16, nullptr); },
        [&] { return KV_Iso_Auth(&endpoint, 0, 0x9003, buffer, 16); },
        [&] { return KV_MF_AuthorizeClassic(&endpoint, 0, 4, 0, buffer); },
        [&] { return KV_MF_ReadBlock(&endpoint, 0, 4, 0, buffer, 16); },
        [&] { return KV_MF_WriteBlock(&endpoint, 0, 4, 0, buffer, 16); },
        [&] { return KV_ReadBlockDirect(&endpoint, 0, &memory, &params); },
        [&] { return KV_WriteBlockDirect(&endpoint, 0, &memory, &params); },
        [&] { return KV_WriteBlock(&endpoint, 0, &memory); },
    };
    for (std::size_t n = 0; n < std::size(operations); ++n)
        EXPECT_EQ(operations[n](), KV_NEED_INITIALIZATION) << n;
    EXPECT_EQ(wire(), before);
}

TEST_F(CardFunctions, SelectionReportsSakAtqaAndUidOfEachFamily) {
    struct {
        const char* name;
        std::shared_ptr<card> in_field;
        std::uint16_t sak, atqa;
        bytes uid8;
    } const cases[] = {
        {"Classic 1K",
         std::make_shared<mifare_classic>(mifare_classic::size::one_k, uid4),
         0x08,
         0x0004,
         {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0}},
        {"Classic 4K",
         std::make_shared<mifare_classic>(mifare_classic::size::four_k, uid7),
         0x18,
         0x0042,
         {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0}},
        {"Classic Mini",
         std::make_shared<mifare_classic>(mifare_classic::size::mini, uid4),
         0x09,
         0x0004,
         {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0}},
        {"Plus SL0",
         std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::s, 0, uid7),
         0x20,
         0x0044,
         {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0}},
        {"Plus SL1 4K",
         std::make_shared<mifare_plus>(mifare_plus::size::four_k, mifare_plus::variant::x, 1, uid7),
         0x18,
         0x0042,
         {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0}},
        {"Ultralight",
         std::make_shared<ultralight>(uid7),
         0x00,
         0x0044,
         {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0}},
        {"DESFire",
         std::make_shared<desfire>(uid7),
         0x20,
         0x0344,
         {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0}},
    };
    for (const auto& c : cases) {
        place(c.in_field);
        std::uint16_t sak = 0xEEEE, atqa = 0xEEEE;
        std::uint8_t uid[10];
        std::memset(uid, 0xEE, sizeof uid);
        ASSERT_EQ(KV_ResetField(&endpoint, 0), KV_SUCCESS) << c.name;
        ASSERT_EQ(KV_Iso_Ras(&endpoint, 0, &sak, &atqa, uid, 8), KV_SUCCESS) << c.name;
        EXPECT_EQ(sak, c.sak) << c.name;
        EXPECT_EQ(atqa, c.atqa) << c.name;
        EXPECT_EQ(bytes(uid, uid + 8), c.uid8) << c.name;
        EXPECT_EQ(uid[8], 0xEE) << "only the 8 bytes asked for";
    }
    EXPECT_EQ(KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, nullptr, 0), KV_SUCCESS);
    remove_card();
    EXPECT_EQ(KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, nullptr, 0), KV_NO_CARD);
    EXPECT_EQ(device_state(), kv::state_ready) << "a refusal keeps the key";
}

TEST_F(CardFunctions, RatsCopiesWhatFitsAndReportsIt) {
    place(std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::s, 3, uid7));
    struct {
        std::int32_t size;
        std::int32_t length;
    } const cases[] = {{64, 12}, {4, 4}, {0, 0}, {-1, 12}};
    for (const auto& c : cases) {
        ASSERT_EQ(KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, nullptr, 0), KV_SUCCESS);
        std::uint8_t ats[64];
        std::memset(ats, 0xEE, sizeof ats);
        std::int32_t length = -7;
        ASSERT_EQ(KV_Iso_Rats(&endpoint, 0, ats, c.size, &length), KV_SUCCESS) << c.size;
        EXPECT_EQ(length, c.length) << c.size;
        EXPECT_EQ(ats[0], c.size > 0 ? 0x0C : 0xEE) << c.size;
        if (c.size > 0) {
            EXPECT_EQ(ats[c.length], 0xEE) << c.size;
        }
    }
    place(std::make_shared<mifare_classic>(mifare_classic::size::one_k, uid4));
    ASSERT_EQ(KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, nullptr, 0), KV_SUCCESS);
    EXPECT_EQ(KV_Iso_Rats(&endpoint, 0, nullptr, 0, nullptr), KV_NO_CARD) << "Classic has no RATS";
}

TEST_F(CardFunctions, IsoExchangeBoundsTheCommandToOneFrame) {
    place(std::make_shared<desfire>(uid7));
    ASSERT_EQ(KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, nullptr, 0), KV_SUCCESS);
    ASSERT_EQ(KV_Iso_Rats(&endpoint, 0, nullptr, 0, nullptr), KV_SUCCESS);
    const bytes get_version = {0x60};
    const bytes command(300, 0x5A);
    std::uint8_t answer[16];
    std::int32_t length = 0;
    ASSERT_EQ(KV_Iso_Exchange(&endpoint, 0, get_version.data(), 1, answer, sizeof answer, &length),
              KV_SUCCESS);
    EXPECT_EQ(bytes(answer, answer + length), (bytes{0xAF, 0x04, 0x01, 0x01, 0x01, 0x00, 0x18, 0x05}));

    const auto before = wire();
    for (const std::int32_t too_long : {256, 300}) {
        EXPECT_EQ(KV_Iso_Exchange(&endpoint, 0, command.data(), too_long, answer, sizeof answer, &length),
                  KV_FAIL);
        EXPECT_EQ(KV_Iso_Exchange(&endpoint, 0, command.data(), 0, answer, sizeof answer, &length), KV_FAIL);
        EXPECT_EQ(KV_Iso_Exchange(&endpoint, 0, nullptr, 1, answer, sizeof answer, &length), KV_FAIL);
    }
    EXPECT_EQ(wire(), before) << "refused before the wire";
    EXPECT_EQ(device_state(), kv::state_ready);

    ASSERT_EQ(KV_Iso_Exchange(&endpoint, 0, command.data(), 255, answer, sizeof answer, nullptr), KV_SUCCESS);
    EXPECT_EQ(state().last_payload(23), bytes(command.begin(), command.begin() + 255));
    EXPECT_EQ(answer[0], 0x1C);
}

TEST_F(CardFunctions, IsoAuthPadsOrCutsTheKeyTo16Bytes) {
    place(std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::s, 3, uid7));
    bytes key(20);
    for (std::size_t n = 0; n < key.size(); ++n)
        key[n] = static_cast<std::uint8_t>(0x30 + n);
    struct {
        std::int32_t length;
        std::size_t kept;
    } const cases[] = {{6, 6}, {16, 16}, {20, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(KV_Iso_Auth(&endpoint, 0, 0x4002, key.data(), c.length), KV_CARD_AUTH_ERROR) << "wrong key";
        bytes expected{0x02, 0x40};
        expected.insert(expected.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(c.kept));
        expected.resize(18, 0);
        EXPECT_EQ(state().last_payload(24), expected) << c.length;
    }
    const auto before = wire();
    EXPECT_EQ(KV_Iso_Auth(&endpoint, 0, 0x4002, nullptr, 16), KV_FAIL);
    EXPECT_EQ(KV_Iso_Auth(&endpoint, 0, 0x4002, key.data(), 0), KV_FAIL);
    EXPECT_EQ(KV_Iso_Auth(&endpoint, 0, 0x4002, key.data(), -3), KV_FAIL);
    EXPECT_EQ(wire(), before);
}

// The emission sequence of an SL0 card: personalise, commit, switch to SL3, write a block
// with the new sector key.
TEST_F(CardFunctions, PlusCardFromLevel0ToLevel3) {
    const auto plus =
        std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::x, 0, uid7);
    place(plus);
    const auto select = [&] {
        ASSERT_EQ(KV_ResetField(&endpoint, 0), KV_SUCCESS);
        ASSERT_EQ(KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, nullptr, 0), KV_SUCCESS);
        ASSERT_EQ(KV_Iso_Rats(&endpoint, 0, nullptr, 0, nullptr), KV_SUCCESS);
    };
    const auto send = [&](bytes command) {
        std::uint8_t answer[256];
        std::int32_t length = 0;
        EXPECT_EQ(KV_Iso_Exchange(&endpoint, 0, command.data(), static_cast<std::int32_t>(command.size()),
                                  answer, sizeof answer, &length),
                  KV_SUCCESS);
        return length > 0 ? answer[0] : 0;
    };
    bytes key_a(16, 0xA1), key_b(16, 0xB2);
    const std::uint8_t sector = 2, block = 9;
    select();
    EXPECT_NE(send({0x78}), 0x90) << "not SL3 yet";
    for (std::uint16_t address :
         {0x9000, 0x9001, 0x9002, 0x9003, 0x9004, 0x4000 + 2 * sector, 0x4001 + 2 * sector}) {
        bytes perso{0xA8, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)};
        const auto& key = address == 0x4001 + 2 * sector ? key_b : key_a;
        perso.insert(perso.end(), key.begin(), key.end());
        EXPECT_EQ(send(perso), 0x90) << std::hex << address;
    }
    EXPECT_EQ(send({0xAA}), 0x90);
    EXPECT_EQ(plus->level(), 1);

    select();
    std::uint16_t sak = 0;
    ASSERT_EQ(KV_Iso_Ras(&endpoint, 0, &sak, nullptr, nullptr, 0), KV_SUCCESS);
    EXPECT_EQ(sak, 0x08) << "Classic-compatible at SL1";
    ASSERT_EQ(KV_Iso_Rats(&endpoint, 0, nullptr, 0, nullptr), KV_SUCCESS);
    ASSERT_EQ(KV_Iso_Auth(&endpoint, 0, 0x9003, key_a.data(), 16), KV_SUCCESS);
    EXPECT_EQ(plus->level(), 3);

    select();
    EXPECT_EQ(send({0x78}), 0x90);
    ASSERT_EQ(KV_Iso_Auth(&endpoint, 0, 0x4000 + 2 * sector, key_a.data(), 16), KV_SUCCESS);
    const bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(KV_MF_WriteBlock(&endpoint, 0, block, 2, data.data(), 16), KV_SUCCESS);
    std::uint8_t back[16] = {};
    ASSERT_EQ(KV_MF_ReadBlock(&endpoint, 0, block, 2, back, sizeof back), KV_SUCCESS);
    EXPECT_EQ(bytes(back, back + 16), data);
    EXPECT_EQ(KV_MF_ReadBlock(&endpoint, 0, 12, 2, back, sizeof back), KV_CARD_AUTH_ERROR)
        << "another sector";
    EXPECT_EQ(KV_MF_AuthorizeClassic(&endpoint, 0, block, 0, bytes(6, 0xFF).data()), KV_CARD_AUTH_ERROR)
        << "no Crypto-1 at SL3";
}

} // namespace
