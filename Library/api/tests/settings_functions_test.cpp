#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "reader/cards/mifare_classic.h"
#include "reader_fixture.h"

namespace {

using kv::testing::bytes;

class SettingsFunctions : public kv::testing::ReaderFixture {};

bytes settings_request(std::uint8_t bank, std::uint16_t block, bytes data) {
    bytes out{bank, static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST_F(SettingsFunctions, WriteSendsExactly32BytesPaddedOrCut) {
    bytes source(40);
    for (std::size_t n = 0; n < source.size(); ++n)
        source[n] = static_cast<std::uint8_t>(0xA0 + n);
    struct {
        std::int32_t size;
        std::size_t kept;
    } const cases[] = {{10, 10}, {32, 32}, {40, 32}, {1, 1}};
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS);
    for (const auto& c : cases) {
        ASSERT_EQ(KV_WriteSettingsBlock(&endpoint, 0, 1, 2, source.data(), c.size), KV_SUCCESS) << c.size;
        bytes expected(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(c.kept));
        expected.resize(32, 0);
        EXPECT_EQ(state().last_payload(19), settings_request(1, 2, expected)) << c.size;
    }
    ASSERT_EQ(KV_CommitSettings(&endpoint, 0, 0), KV_SUCCESS);
    const auto stored = state().settings.stored_block(1, 2);
    EXPECT_EQ(stored[0], 0xA0);
    EXPECT_EQ(stored[1], 0) << "the last write carried one byte and 31 zeros";
}

TEST_F(SettingsFunctions, WriteRefusesMissingOrEmptyDataWithoutTouchingTheWire) {
    const std::uint8_t data[4] = {};
    struct {
        const void* data;
        std::int32_t size;
    } const cases[] = {{nullptr, 4}, {data, 0}, {data, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(KV_WriteSettingsBlock(&endpoint, 0, 0, 0, c.data, c.size), KV_FAIL) << c.size;
        EXPECT_EQ(wire(), 0u);
    }
}

TEST_F(SettingsFunctions, ReadCopiesUpTo32BytesAndForcesTheDefaultFlagOfTheFirstBlock) {
    ASSERT_EQ(state().settings.stored(0)[3], 0) << "factory settings";
    std::uint8_t block[40];
    std::memset(block, 0xEE, sizeof block);
    ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 0, 0, block, sizeof block), KV_SUCCESS);
    auto expected = state().settings.stored_block(0, 0);
    expected[3] = 1;
    EXPECT_EQ(bytes(block, block + 32), bytes(expected.begin(), expected.end()));
    EXPECT_EQ(block[32], 0xEE) << "never more than a block";
    EXPECT_EQ(state().last_payload(18), (bytes{0, 0, 0}));

    std::memset(block, 0xEE, sizeof block);
    ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 0, 0, block, 3), KV_SUCCESS);
    EXPECT_EQ(bytes(block, block + 4), (bytes{0, 0, 26, 0xEE})) << "3 bytes as sent, byte 3 untouched";

    const auto before = state().requests.size();
    std::memset(block, 0xEE, sizeof block);
    ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 1, 4, block, 0), KV_SUCCESS);
    EXPECT_EQ(state().requests.size(), before + 1) << "the command still goes out";
    EXPECT_EQ(state().last_payload(18), (bytes{1, 4, 0}));
    EXPECT_EQ(block[0], 0xEE);
    EXPECT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 1, 4, nullptr, 32), KV_SUCCESS);
}

TEST_F(SettingsFunctions, ReadOfAnotherBlockKeepsByte3AsSent) {
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS);
    bytes data(32, 0x55);
    ASSERT_EQ(KV_WriteSettingsBlock(&endpoint, 0, 0, 1, data.data(), 32), KV_SUCCESS);
    std::uint8_t block[32];
    ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 0, 1, block, sizeof block), KV_SUCCESS);
    EXPECT_EQ(block[3], 0x55);
}

TEST_F(SettingsFunctions, EndpointAndAddressChecksComeBeforeTheWire) {
    std::uint8_t block[32];
    const auto hid = sim.endpoint(line_name, ET_USBHID);
    EXPECT_EQ(KV_ReadSettingsBlock(nullptr, 0, 0, 0, block, 32), KV_INVALID_ARGUMENT);
    EXPECT_EQ(KV_ReadSettingsBlock(&endpoint, 4, 0, 0, block, 32), KV_INVALID_DEVICE_ADDRESS);
    EXPECT_EQ(KV_ReadSettingsBlock(&hid, 1, 0, 0, block, 32), KV_INVALID_DEVICE_ADDRESS);
    EXPECT_EQ(KV_WriteSettingsBlock(&endpoint, 4, 0, 0, block, 32), KV_INVALID_DEVICE_ADDRESS);
    EXPECT_EQ(KV_UnlockSettigns(nullptr, 0, 0), KV_INVALID_ARGUMENT);
    EXPECT_EQ(KV_UnlockSettigns(&endpoint, 4, 0), KV_INVALID_DEVICE_ADDRESS);
    EXPECT_EQ(KV_CommitSettings(&hid, 1, 0), KV_INVALID_DEVICE_ADDRESS);
    EXPECT_EQ(wire(), 0u);
}

TEST_F(SettingsFunctions, ReaderCodesOfASettingsSequence) {
    std::uint8_t block[32] = {};
    EXPECT_EQ(KV_WriteSettingsBlock(&endpoint, 0, 0, 0, block, 32), KV_COMMAND_TIMEOUT) << "not unlocked";
    EXPECT_EQ(KV_UnlockSettigns(&endpoint, 0, 1234), KV_INVALID_PIN);
    EXPECT_EQ(state().last_payload(17), (bytes{0x00, 0xD2, 0x04}));
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS);
    const auto before = state().requests.size();
    EXPECT_EQ(KV_WriteSettingsBlock(&endpoint, 0, 0, 4, block, 32), KV_FAIL) << "block out of range";
    EXPECT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 2, 0, block, 32), KV_FAIL) << "bank out of range";
    EXPECT_EQ(state().requests.size(), before + 2) << "the reader refused them";
    EXPECT_EQ(KV_CommitSettings(&endpoint, 0, 0x3039), KV_INVALID_PIN);
    EXPECT_EQ(state().last_payload(17), (bytes{0x01, 0x39, 0x30}));

    state().settings.window = std::chrono::milliseconds(40);
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(KV_WriteSettingsBlock(&endpoint, 0, 0, 0, block, 32), KV_COMMAND_TIMEOUT);
}

TEST_F(SettingsFunctions, NewPinTakesEffectAfterCommit) {
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS);
    std::uint8_t record[32];
    ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 0, 0, record, sizeof record), KV_SUCCESS);
    record[5] = 0x39;
    record[6] = 0x30;
    ASSERT_EQ(KV_WriteSettingsBlock(&endpoint, 0, 0, 0, record, sizeof record), KV_SUCCESS);
    ASSERT_EQ(KV_CommitSettings(&endpoint, 0, 0), KV_SUCCESS);
    EXPECT_EQ(state().settings.stored(0)[3], 1) << "written back with the flag the read set";
    EXPECT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_INVALID_PIN);
    EXPECT_EQ(KV_UnlockSettigns(&endpoint, 0, 12345), KV_SUCCESS);
}

TEST_F(SettingsFunctions, CommitClosesTheConnectionWhateverTheAnswer) {
    for (const std::uint16_t pin : {0, 777}) {
        ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS);
        const auto connection = sim.connections(line_name).back();
        ASSERT_TRUE(connection->is_open());
        EXPECT_EQ(KV_CommitSettings(&endpoint, 0, pin), pin == 0 ? KV_SUCCESS : KV_INVALID_PIN);
        EXPECT_FALSE(connection->is_open()) << pin;
        std::uint8_t block[32];
        ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 0, 0, block, 32), KV_SUCCESS);
        EXPECT_TRUE(sim.connections(line_name).back()->is_open()) << "opened again";
    }
}

TEST_F(SettingsFunctions, SettingsNeedNoKeyExchangeAndLeaveTheCipherAlone) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS);
    std::uint8_t block[32];
    ASSERT_EQ(KV_ReadSettingsBlock(&endpoint, 0, 1, 0, block, 32), KV_SUCCESS);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS)
        << "the cipher is still in step";
}

// Which failures cost the key, operation by operation.
TEST_F(SettingsFunctions, StateRulesAfterFailures) {
    using operation = std::function<KV_RESULT()>;
    std::uint8_t block[32] = {};
    _KV_CARD_AUTH_PARAMS params{};
    const operation unlock = [&] { return KV_UnlockSettigns(&endpoint, 0, 0); };
    const operation read = [&] { return KV_ReadSettingsBlock(&endpoint, 0, 0, 9, block, 32); };
    const operation write = [&] { return KV_WriteSettingsBlock(&endpoint, 0, 0, 0, block, 32); };
    const operation commit = [&] { return KV_CommitSettings(&endpoint, 0, 1); };
    const operation mask = [&] { return KV_SetCardsMask(&endpoint, 0, 0x40); };
    const operation clear = [&] { return KV_ClearProfiles(&endpoint, 0); };
    const operation profile = [&] { return KV_WriteProfile(&endpoint, 0, 9, 4, &params); };
    enum fault { silent, refusal };
    struct {
        const char* name;
        const operation* run;
        fault how;
        bool keyed_first;
        KV_RESULT result;
        std::int32_t state_after;
    } const cases[] = {
        {"unlock, time-out, keyed", &unlock, silent, true, KV_DEVICE_NOT_RESPONDING,
         kv::state_needs_key_exchange},
        {"unlock, time-out, unkeyed", &unlock, silent, false, KV_DEVICE_NOT_RESPONDING,
         kv::state_needs_key_exchange},
        {"read, refusal, keyed", &read, refusal, true, KV_FAIL, kv::state_needs_key_exchange},
        {"read, time-out, unkeyed", &read, silent, false, KV_DEVICE_NOT_RESPONDING, kv::state_created},
        {"write, refusal, keyed", &write, refusal, true, KV_COMMAND_TIMEOUT, kv::state_needs_key_exchange},
        {"commit, time-out, keyed", &commit, silent, true, KV_DEVICE_NOT_RESPONDING, kv::state_ready},
        {"commit, refusal, keyed", &commit, refusal, true, KV_COMMAND_TIMEOUT, kv::state_ready},
        {"mask, refusal", &mask, refusal, true, KV_UNKNOWN_COMMAND, kv::state_needs_key_exchange},
        {"clear, time-out", &clear, silent, true, KV_DEVICE_NOT_RESPONDING, kv::state_needs_key_exchange},
        {"profile, refusal", &profile, refusal, true, KV_FAIL, kv::state_ready},
    };
    for (const auto& c : cases) {
        KV_CloseDevice(&endpoint, 0);
        reader.faults() = {};
        if (c.keyed_first) {
            ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS) << c.name;
        }
        if (c.run == &mask)
            reader.on(3, true,
                      [](kv::rbus::rbus_message&) { return kvsim::simulated_reader::reply::fail({0x08}); });
        reader.faults().silent = c.how == silent;
        EXPECT_EQ((*c.run)(), c.result) << c.name;
        EXPECT_EQ(device_state(), c.state_after) << c.name;
    }
}

TEST_F(SettingsFunctions, ProfilesAndMaskNeedAKeyedDevice) {
    _KV_CARD_AUTH_PARAMS params{};
    EXPECT_EQ(KV_SetCardsMask(&endpoint, 0, 1), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_ClearProfiles(&endpoint, 0), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_WriteProfile(&endpoint, 0, 0, 4, &params), KV_NEED_INITIALIZATION);
    ASSERT_EQ(KV_UnlockSettigns(&endpoint, 0, 0), KV_SUCCESS) << "creates the device, unkeyed";
    const auto before = wire();
    EXPECT_EQ(KV_ClearProfiles(&endpoint, 0), KV_NEED_INITIALIZATION);
    EXPECT_EQ(wire(), before);
}

TEST_F(SettingsFunctions, WriteProfileSendsNumberBlockAndTheRecordInOrder) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    _KV_CARD_AUTH_PARAMS params;
    params.asscessFlags = 0x01;
    for (std::uint8_t n = 0; n < 6; ++n)
        params.classicKey[n] = static_cast<std::uint8_t>(0xC0 + n);
    for (std::uint8_t n = 0; n < 16; ++n)
        params.plusKey[n] = static_cast<std::uint8_t>(0x10 + n);
    ASSERT_EQ(KV_WriteProfile(&endpoint, 0, 2, 6, &params), KV_SUCCESS);
    bytes expected{2, 6, 0x01, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    for (std::uint8_t n = 0; n < 16; ++n)
        expected.push_back(static_cast<std::uint8_t>(0x10 + n));
    EXPECT_EQ(state().last_payload(4), expected);
    ASSERT_TRUE(state().profiles[2]);
    EXPECT_EQ(state().profiles[2]->block, 6);

    EXPECT_EQ(KV_WriteProfile(&endpoint, 0, 2, 7, &params), KV_FAIL) << "a trailer is no profile block";
    const auto before = wire();
    EXPECT_EQ(KV_WriteProfile(&endpoint, 0, 2, 6, nullptr), KV_FAIL);
    EXPECT_EQ(wire(), before);

    ASSERT_EQ(KV_ClearProfiles(&endpoint, 0), KV_SUCCESS);
    EXPECT_TRUE(state().requests.back().second.empty());
    EXPECT_FALSE(state().profiles[2]);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
}

TEST_F(SettingsFunctions, CardsMaskReachesTheReader) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    place(std::make_shared<kvsim::cards::mifare_classic>(kvsim::cards::mifare_classic::size::one_k,
                                                         bytes{1, 2, 3, 4}));
    std::uint8_t status = 0;
    ASSERT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, nullptr, nullptr), KV_SUCCESS);
    EXPECT_EQ(status, 9);
    ASSERT_EQ(KV_SetCardsMask(&endpoint, 0, 0x3F), KV_SUCCESS);
    EXPECT_EQ(state().last_payload(3), bytes{0x3F});
    ASSERT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, nullptr, nullptr), KV_SUCCESS);
    EXPECT_EQ(status, 1) << "MIFARE no longer accepted";
}

} // namespace
