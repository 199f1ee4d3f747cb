#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "reader/cards/simple_cards.h"
#include "reader_fixture.h"

namespace {

using kv::testing::bytes;
using namespace kvsim::cards;

const bytes uid4 = {0xDE, 0xAD, 0xBE, 0xEF};
const bytes transport_key(6, 0xFF);
const bytes data_block = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                          0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

_KV_CARD_AUTH_PARAMS keys(const bytes& classic, std::uint8_t flags = 0) {
    _KV_CARD_AUTH_PARAMS p;
    std::memset(&p, 0, sizeof p);
    p.asscessFlags = flags;
    std::memcpy(p.classicKey, classic.data(), 6);
    for (std::uint8_t n = 0; n < 16; ++n)
        p.plusKey[n] = static_cast<std::uint8_t>(0x80 + n);
    return p;
}

_KV_CARD_MEMORY memory_of(std::uint8_t block, std::uint8_t fill) {
    _KV_CARD_MEMORY m;
    m.profile_block = block;
    std::memset(m.block_data, fill, sizeof m.block_data);
    return m;
}

class MifareFunctions : public kv::testing::ReaderFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
        classic = std::make_shared<mifare_classic>(mifare_classic::size::one_k, uid4);
        std::copy(data_block.begin(), data_block.end(), classic->memory().raw(5).begin());
        place(classic);
    }

    std::shared_ptr<mifare_classic> classic;
};

TEST_F(MifareFunctions, ClassicAuthorizeReadAndWrite) {
    std::uint8_t block[16] = {};
    EXPECT_EQ(KV_MF_ReadBlock(&endpoint, 0, 5, 0, block, 16), KV_CARD_AUTH_ERROR) << "not authenticated";
    ASSERT_EQ(KV_MF_AuthorizeClassic(&endpoint, 0, 5, 0, transport_key.data()), KV_SUCCESS);
    EXPECT_EQ(state().last_payload(25), (bytes{5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::uint8_t small[6];
    std::memset(small, 0xEE, sizeof small);
    ASSERT_EQ(KV_MF_ReadBlock(&endpoint, 0, 5, 0, small, 4), KV_SUCCESS);
    EXPECT_EQ(bytes(small, small + 6), (bytes{0x10, 0x11, 0x12, 0x13, 0xEE, 0xEE}));
    EXPECT_EQ(state().last_payload(26), (bytes{5, 0}));
    EXPECT_EQ(KV_MF_ReadBlock(&endpoint, 0, 5, 0, small, -4), KV_SUCCESS) << "a negative size copies nothing";
    EXPECT_EQ(small[0], 0x10);

    bytes written(18, 0x77);
    ASSERT_EQ(KV_MF_WriteBlock(&endpoint, 0, 6, 0, written.data(), 18), KV_SUCCESS);
    bytes expected{6, 0};
    expected.insert(expected.end(), 16, 0x77);
    EXPECT_EQ(state().last_payload(27), expected) << "the first 16 bytes";
    EXPECT_EQ(classic->memory().raw(6)[15], 0x77);

    const auto before = wire();
    EXPECT_EQ(KV_MF_WriteBlock(&endpoint, 0, 6, 0, written.data(), 15), KV_FAIL);
    EXPECT_EQ(KV_MF_WriteBlock(&endpoint, 0, 6, 0, nullptr, 16), KV_FAIL);
    EXPECT_EQ(KV_MF_AuthorizeClassic(&endpoint, 0, 5, 0, nullptr), KV_FAIL);
    EXPECT_EQ(wire(), before);

    EXPECT_EQ(KV_MF_AuthorizeClassic(&endpoint, 0, 5, 1, bytes(6, 0x12).data()), KV_CARD_AUTH_ERROR);
    EXPECT_EQ(device_state(), kv::state_ready);
}

TEST_F(MifareFunctions, RefusalsByCardFamily) {
    struct {
        const char* name;
        std::shared_ptr<card> in_field;
        KV_RESULT result;
    } const cases[] = {
        {"Ultralight", std::make_shared<ultralight>(bytes(7, 1)), KV_INCOMPATIBLE_CARD},
        {"DESFire", std::make_shared<desfire>(bytes(7, 2)), KV_INCOMPATIBLE_CARD},
        {"unknown", std::make_shared<foreign_card>(bytes(4, 3), 0x02, 0x0004), KV_UNKNOWN_CARD},
        {"no card", nullptr, KV_NO_CARD},
    };
    for (const auto& c : cases) {
        place(c.in_field);
        EXPECT_EQ(KV_MF_AuthorizeClassic(&endpoint, 0, 4, 0, transport_key.data()), c.result) << c.name;
        auto m = memory_of(4, 0xEE);
        const auto p = keys(transport_key);
        EXPECT_EQ(KV_ReadBlockDirect(&endpoint, 0, &m, &p), c.result) << c.name;
        EXPECT_EQ(m.block_data[0], 0) << c.name << ": a refused read hands back zeros";
    }
    EXPECT_EQ(device_state(), kv::state_ready);
}

TEST_F(MifareFunctions, ReadBlockDirectSendsBlockAndKeysAndReturnsTheData) {
    auto m = memory_of(5, 0xEE);
    const auto p = keys(transport_key);
    ASSERT_EQ(KV_ReadBlockDirect(&endpoint, 0, &m, &p), KV_SUCCESS);
    EXPECT_EQ(bytes(m.block_data, m.block_data + 16), data_block);
    bytes expected{5};
    expected.insert(expected.end(), reinterpret_cast<const std::uint8_t*>(&p),
                    reinterpret_cast<const std::uint8_t*>(&p) + sizeof p);
    EXPECT_EQ(state().last_payload(7), expected);

    m = memory_of(5, 0xEE);
    const auto wrong = keys(bytes(6, 0x42));
    EXPECT_EQ(KV_ReadBlockDirect(&endpoint, 0, &m, &wrong), KV_CARD_AUTH_ERROR);
    EXPECT_EQ(bytes(m.block_data, m.block_data + 16), bytes(16, 0));

    state().echo_block_offset = 1;
    m = memory_of(5, 0xEE);
    ASSERT_EQ(KV_ReadBlockDirect(&endpoint, 0, &m, &p), KV_SUCCESS);
    EXPECT_EQ(bytes(m.block_data, m.block_data + 16), bytes(16, 0)) << "another block's data are not taken";
}

TEST_F(MifareFunctions, LostOrShortReplyLeavesTheRecordAndTheKey) {
    const auto p = keys(transport_key);
    auto m = memory_of(5, 0xEE);
    state().cut_reply[7] = 10;
    EXPECT_EQ(KV_ReadBlockDirect(&endpoint, 0, &m, &p), KV_COMMUNICATION_ERROR);
    EXPECT_EQ(m.block_data[0], 0xEE);
    EXPECT_EQ(device_state(), kv::state_needs_key_exchange);

    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    state().cut_reply.clear();
    reader.faults().silent = true;
    EXPECT_EQ(KV_ReadBlockDirect(&endpoint, 0, &m, &p), KV_DEVICE_NOT_RESPONDING);
    EXPECT_EQ(m.block_data[0], 0xEE);
    reader.faults() = {};
    const auto before = wire();
    EXPECT_EQ(KV_ReadBlockDirect(&endpoint, 0, &m, &p), KV_NEED_INITIALIZATION);
    EXPECT_EQ(wire(), before);
}

TEST_F(MifareFunctions, ShortRepliesAreCommunicationErrors) {
    std::uint8_t block[16] = {};
    const auto p = keys(transport_key);
    auto m = memory_of(5, 0);
    struct {
        const char* name;
        std::uint8_t command;
        std::size_t cut;
        std::function<KV_RESULT()> run;
    } const cases[] = {
        {"mf_read_block", 26, 15, [&] { return KV_MF_ReadBlock(&endpoint, 0, 5, 0, block, 16); }},
        {"iso_ras", 21, 13, [&] { return KV_Iso_Ras(&endpoint, 0, nullptr, nullptr, block, 16); }},
        {"write_block_direct", 8, 2, [&] { return KV_WriteBlockDirect(&endpoint, 0, &m, &p); }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
        ASSERT_EQ(KV_MF_AuthorizeClassic(&endpoint, 0, 5, 0, transport_key.data()), KV_SUCCESS);
        state().cut_reply = {{c.command, c.cut}};
        EXPECT_EQ(c.run(), KV_COMMUNICATION_ERROR) << c.name;
        EXPECT_EQ(device_state(), kv::state_needs_key_exchange) << c.name;
        state().cut_reply.clear();
    }
}

TEST_F(MifareFunctions, WriteBlockDirectSends40Bytes) {
    const auto p = keys(transport_key);
    auto m = memory_of(6, 0x3C);
    ASSERT_EQ(KV_WriteBlockDirect(&endpoint, 0, &m, &p), KV_SUCCESS);
    const auto sent = state().last_payload(8);
    ASSERT_EQ(sent.size(), 40u);
    EXPECT_EQ(sent[0], 6);
    EXPECT_EQ(
        bytes(sent.begin() + 1, sent.begin() + 24),
        bytes(reinterpret_cast<const std::uint8_t*>(&p), reinterpret_cast<const std::uint8_t*>(&p) + 23));
    EXPECT_EQ(bytes(sent.begin() + 24, sent.end()), bytes(16, 0x3C));
    EXPECT_EQ(classic->memory().raw(6)[0], 0x3C);
    m = memory_of(0, 0x3C);
    EXPECT_EQ(KV_WriteBlockDirect(&endpoint, 0, &m, &p), KV_CARD_AUTH_ERROR) << "block 0 is read-only";
}

TEST_F(MifareFunctions, WriteBlockUsesTheStoredProfileOfTheSector) {
    auto m = memory_of(6, 0x5A);
    EXPECT_EQ(KV_WriteBlock(&endpoint, 0, &m), KV_WRONG_PROFILE) << "no profile";
    const auto p = keys(transport_key);
    ASSERT_EQ(KV_WriteProfile(&endpoint, 0, 0, 5, &p), KV_SUCCESS);
    ASSERT_EQ(KV_WriteBlock(&endpoint, 0, &m), KV_SUCCESS);
    bytes expected{6};
    expected.insert(expected.end(), 16, 0x5A);
    EXPECT_EQ(state().last_payload(6), expected);
    EXPECT_EQ(classic->memory().raw(6)[0], 0x5A);

    m = memory_of(7, 0);
    EXPECT_EQ(KV_WriteBlock(&endpoint, 0, &m), KV_CARD_AUTH_DENIED) << "never a trailer";
    m = memory_of(9, 0);
    EXPECT_EQ(KV_WriteBlock(&endpoint, 0, &m), KV_WRONG_PROFILE) << "no profile for sector 2";
    const auto wrong = keys(bytes(6, 0x42));
    ASSERT_EQ(KV_WriteProfile(&endpoint, 0, 1, 8, &wrong), KV_SUCCESS);
    EXPECT_EQ(KV_WriteBlock(&endpoint, 0, &m), KV_FAIL) << "the profile's key does not open the sector";
    EXPECT_EQ(classic->memory().raw(9)[0], 0);
    EXPECT_EQ(device_state(), kv::state_ready);
}

TEST_F(MifareFunctions, StatusReadsTheProfileBlock) {
    std::uint8_t status = 0;
    _KV_CARD_INFO card;
    _KV_CARD_MEMORY memory;
    ASSERT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, &card, &memory), KV_SUCCESS);
    EXPECT_EQ(status, 9) << "no profile";
    EXPECT_EQ(card.cardType, 9);
    EXPECT_EQ(bytes(card.cardUid, card.cardUid + 4), uid4);

    const auto wrong = keys(bytes(6, 0x42));
    ASSERT_EQ(KV_WriteProfile(&endpoint, 0, 0, 5, &wrong), KV_SUCCESS);
    ASSERT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, &card, &memory), KV_SUCCESS);
    EXPECT_EQ(status, 10) << "memory access failed";
    EXPECT_EQ(memory.profile_block, 5);

    const auto right = keys(transport_key);
    ASSERT_EQ(KV_WriteProfile(&endpoint, 0, 0, 5, &right), KV_SUCCESS);
    ASSERT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, &card, &memory), KV_SUCCESS);
    EXPECT_EQ(status, 26);
    EXPECT_EQ(bytes(memory.block_data, memory.block_data + 16), data_block);

    place(std::make_shared<ultralight>(bytes(7, 1)));
    ASSERT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, &card, &memory), KV_SUCCESS);
    EXPECT_EQ(status, 9) << "no sector memory";
    EXPECT_EQ(card.cardType, 7);
}

TEST_F(MifareFunctions, CardTakenAwayBetweenAuthenticationAndRead) {
    ASSERT_EQ(KV_MF_AuthorizeClassic(&endpoint, 0, 5, 0, transport_key.data()), KV_SUCCESS);
    remove_card();
    std::uint8_t block[16];
    std::memset(block, 0xEE, sizeof block);
    EXPECT_EQ(KV_MF_ReadBlock(&endpoint, 0, 5, 0, block, 16), KV_NO_CARD);
    EXPECT_EQ(block[0], 0xEE);
    place(classic);
    EXPECT_EQ(KV_MF_ReadBlock(&endpoint, 0, 5, 0, block, 16), KV_CARD_AUTH_ERROR)
        << "a card back in the field starts unauthenticated";
    EXPECT_EQ(device_state(), kv::state_ready);
}

// Runs under ThreadSanitizer with the other concurrency suites.
class CardConcurrency : public MifareFunctions {};

TEST_F(CardConcurrency, CardComingAndGoingDuringReads) {
    std::atomic<bool> done{false};
    std::thread field([&] {
        while (!done) {
            remove_card();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            place(classic);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    const auto p = keys(transport_key);
    int read = 0, missed = 0;
    for (int n = 0; n < 200; ++n) {
        auto m = memory_of(5, 0xEE);
        const auto result = KV_ReadBlockDirect(&endpoint, 0, &m, &p);
        if (result == KV_SUCCESS) {
            ++read;
            EXPECT_EQ(bytes(m.block_data, m.block_data + 16), data_block);
        } else {
            ++missed;
            ASSERT_EQ(result, KV_NO_CARD) << n;
            EXPECT_EQ(bytes(m.block_data, m.block_data + 16), bytes(16, 0));
        }
    }
    done = true;
    field.join();
    EXPECT_GT(read + missed, 0);
    EXPECT_EQ(device_state(), kv::state_ready) << "losing the card never costs the key";
}

} // namespace
