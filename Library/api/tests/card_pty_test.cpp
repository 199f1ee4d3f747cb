// Settings and card functions end to end through the real serial connection, with the
// simulated line on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/connection_table.h"
#include "api/device_table.h"
#include "kvsdk.h"
#include "reader/cards/mifare_classic.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

using bytes = std::vector<std::uint8_t>;

class CardsOverPty : public ::testing::Test {
protected:
    CardsOverPty() : reader(bus.attach(1)), line(bus), path(line.path()) {
        endpoint.ENDPOINT_TYPE = ET_SERIAL;
        endpoint.address = path.c_str();
    }
    ~CardsOverPty() override {
        kv::devices().clear();
        kv::connections().clear();
    }

    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader;
    kvsim::pty_reader line;
    std::string path;
    _KV_ENDPOINT endpoint{};
};

TEST_F(CardsOverPty, SettingsWrittenCommittedAndReadBackThroughAReopenedPort) {
    const bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 1, 0), KV_SUCCESS);
    ASSERT_EQ(KV_WriteSettingsBlock(&endpoint, 1, 1, 3, ten.data(), 10), KV_SUCCESS);
    ASSERT_EQ(KV_CommitSettings(&endpoint, 1, 0), KV_SUCCESS);
    std::uint8_t block[32];
    std::memset(block, 0xEE, sizeof block);
    ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 1, 1, 3, block, sizeof block), KV_SUCCESS);
    bytes expected = ten;
    expected.resize(32, 0);
    EXPECT_EQ(bytes(block, block + 32), expected);
    auto hold = bus.hold();
    EXPECT_EQ(reader.state().settings.commits(), 1u);
}

TEST_F(CardsOverPty, CardPollAndClassicReadOverTheLine) {
    std::uint8_t status = 0, code[8];
    ASSERT_EQ(KV_GetCard(&endpoint, 1, &status, code, sizeof code, nullptr), KV_SUCCESS);
    EXPECT_EQ(status, 1);

    auto card = std::make_shared<kvsim::cards::mifare_classic>(kvsim::cards::mifare_classic::size::four_k,
                                                               bytes{0x04, 1, 2, 3, 4, 5, 6});
    card->memory().raw(200).fill(0x99);
    {
        auto hold = bus.hold();
        reader.state().place(card);
    }
    std::int32_t length = 0;
    ASSERT_EQ(KV_GetCard(&endpoint, 1, &status, code, sizeof code, &length), KV_SUCCESS);
    EXPECT_EQ(status, 9);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(bytes(code, code + 8), (bytes{10, 0x04, 1, 2, 3, 4, 5, 6}));

    ASSERT_EQ(KV_InitDevice(&endpoint, 1), KV_SUCCESS);
    _KV_CARD_MEMORY memory{};
    memory.profile_block = 200;
    _KV_CARD_AUTH_PARAMS params;
    std::memset(&params, 0, sizeof params);
    std::memset(params.classicKey, 0xFF, sizeof params.classicKey);
    ASSERT_EQ(KV_ReadBlockDirect(&endpoint, 1, &memory, &params), KV_SUCCESS);
    EXPECT_EQ(bytes(memory.block_data, memory.block_data + 16), bytes(16, 0x99));

    ASSERT_EQ(KV_MF_AuthorizeClassic(&endpoint, 1, 200, 0, params.classicKey), KV_SUCCESS);
    {
        auto hold = bus.hold();
        reader.state().remove();
    }
    std::uint8_t block[16];
    EXPECT_EQ(KV_MF_ReadBlock(&endpoint, 1, 200, 0, block, sizeof block), KV_NO_CARD);
    EXPECT_EQ(KV_GetStatus(&endpoint, 1, &status, nullptr, nullptr, nullptr), KV_SUCCESS) << "still keyed";
    EXPECT_EQ(status, 1);
}

} // namespace
