#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device_functions_fixture.h"
#include "kvsdk.h"

namespace {

using namespace kv::testing;

TEST_F(DeviceFunctions, OperationsNeedInitialisationFirst) {
    uint8_t status = 0;
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
    EXPECT_EQ(sim.writes(line_name), 0u) << "nothing may reach the wire";
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    EXPECT_TRUE(reader.keyed());
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, nullptr, nullptr), KV_SUCCESS);
    EXPECT_EQ(status, 1);
}

TEST_F(DeviceFunctions, GetInfoAndGetInfoExt) {
    _KV_DEVICE_INFO_EXT ext;
    std::memset(&ext, 0, sizeof ext);
    ASSERT_EQ(KV_GetInfoExt(&endpoint, 0, &ext), KV_SUCCESS) << "needs no initialisation";
    EXPECT_EQ(ext.address, 0);
    EXPECT_EQ(uint32_t{ext.serial}, reader.identity().serial);
    EXPECT_EQ(uint32_t{ext.firmware}, reader.identity().firmware);
    EXPECT_EQ(ext.firmwareUpdateLock, reader.identity().hardware);
    EXPECT_EQ(ext.device_Type, reader.identity().device_type);
    EXPECT_EQ(uint32_t{ext.capabilities}, reader.identity().capabilities);
    EXPECT_EQ(KV_GetInfoExt(&endpoint, 0, nullptr), KV_SUCCESS);

    _KV_DEVICE_INFO info{};
    EXPECT_EQ(KV_GetInfo(&endpoint, 0, &info), KV_NEED_INITIALIZATION);
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    ASSERT_EQ(KV_GetInfo(&endpoint, 0, &info), KV_SUCCESS);
    EXPECT_EQ(info.address, 0);
    EXPECT_EQ(bytes(info.info, info.info + 3), (bytes{0x11, 0x22, 0x33}));
}

TEST_F(DeviceFunctions, TimeOutInAnEncipheredCommandLosesTheKey) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    reader.faults().silent = true;
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_DEVICE_NOT_RESPONDING);
    reader.faults() = {};
    const auto before = sim.writes(line_name);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
    EXPECT_EQ(sim.writes(line_name), before);
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
}

TEST_F(DeviceFunctions, DeviceRefusalKeepsTheKey) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    reader.on(16, true, [](kv::rbus::rbus_message&) { return kvsim::simulated_reader::reply::fail({0x08}); });
    EXPECT_EQ(KV_SetControlOutputState(&endpoint, 0, 1, 2, 3), KV_UNKNOWN_COMMAND);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
}

TEST_F(DeviceFunctions, GetInfoLosesTheKeyOnAnyFailure) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    reader.on(2, true, [](kv::rbus::rbus_message&) { return kvsim::simulated_reader::reply::fail({0x08}); });
    EXPECT_EQ(KV_GetInfo(&endpoint, 0, nullptr), KV_UNKNOWN_COMMAND);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
}

TEST_F(DeviceFunctions, ShortReplyIsACommunicationError) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    reader.on(15, false, [](kv::rbus::rbus_message&) {
        return kvsim::simulated_reader::reply::ok({1, 2, 3, 4, 5});
    });
    _KV_DEVICE_INFO_EXT ext;
    EXPECT_EQ(KV_GetInfoExt(&endpoint, 0, &ext), KV_COMMUNICATION_ERROR);
    capture(2, {0x01});
    EXPECT_EQ(KV_GetInfo(&endpoint, 0, nullptr), KV_COMMUNICATION_ERROR);
}

TEST_F(DeviceFunctions, GetStatusRepliesByLength) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    const bytes nine = {0x05, 0x02, 1, 2, 3, 4, 5, 6, 7};
    bytes ten = nine;
    ten.push_back(0x04);
    bytes twenty_six = ten;
    for (std::uint8_t b = 0; b < 16; ++b)
        twenty_six.push_back(static_cast<std::uint8_t>(0xA0 + b));
    const struct {
        bytes reply;
        std::uint8_t status;
    } cases[] = {{{0x03}, 1}, {nine, 9}, {ten, 10}, {twenty_six, 26}, {{}, 0}, {{1, 2, 3, 4, 5}, 0}};
    for (const auto& c : cases) {
        reader.on(5, true,
                  [&c](kv::rbus::rbus_message&) { return kvsim::simulated_reader::reply::ok(c.reply); });
        uint8_t status = 0xEE, pins = 0xEE;
        _KV_CARD_INFO card;
        _KV_CARD_MEMORY memory;
        std::memset(&card, 0xEE, sizeof card);
        std::memset(&memory, 0xEE, sizeof memory);
        ASSERT_EQ(KV_GetStatus(&endpoint, 0, &status, &pins, &card, &memory), KV_SUCCESS) << c.reply.size();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(pins, c.status ? c.reply[0] : 0);
        EXPECT_EQ(card.cardType, c.status >= 9 ? 0x02 : 0);
        const bytes uid = c.status >= 9 ? bytes{1, 2, 3, 4, 5, 6, 7} : bytes(7, 0);
        EXPECT_EQ(bytes(card.cardUid, card.cardUid + 7), uid);
        EXPECT_EQ(card.cardUid[7], 0xEE) << "the eighth uid byte is the caller's";
        EXPECT_EQ(memory.profile_block, c.status >= 10 ? 0x04 : 0);
        EXPECT_EQ(memory.block_data[15], c.status == 26 ? 0xAF : 0);
    }
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
}

TEST_F(DeviceFunctions, CodogrammPayloads) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    capture(9);
    capture(10);
    const struct {
        std::uint8_t number, bits;
        std::uint32_t pattern;
        KV_RESULT result;
        bytes wire;
    } cases[] = {
        {1, 12, 0x00000ABC, KV_SUCCESS, {1, 12, 0xBC, 0x0A}},
        {2, 0, 0xFFFFFFFF, KV_SUCCESS, {2, 0, 0, 0, 0, 0}},
        {3, 32, 0x11223344, KV_SUCCESS, {3, 32, 0x44, 0x33, 0x22, 0x11}},
        {4, 1, 0x1, KV_SUCCESS, {4, 1, 0x01}},
        {5, 33, 0x1, KV_FAIL, {}},
        {0, 8, 0x1, KV_FAIL, {}},
    };
    for (const auto& c : cases) {
        captured.clear();
        const _KV_CODOGRAMM codogramm{c.bits, c.pattern};
        EXPECT_EQ(KV_WriteCodogramm(&endpoint, 0, c.number, &codogramm), c.result) << int(c.bits);
        EXPECT_EQ(captured, c.wire.empty() ? std::vector<bytes>{} : std::vector<bytes>{c.wire})
            << int(c.bits);
    }
    EXPECT_EQ(KV_WriteCodogramm(&endpoint, 0, 1, nullptr), KV_FAIL);

    captured.clear();
    EXPECT_EQ(KV_StartCodogramm(&endpoint, 0, 1, 2, 3, 4, 5), KV_SUCCESS);
    EXPECT_EQ(captured, std::vector<bytes>{(bytes{1, 2, 4, 3, 5})});
    reader.on(9, true, [](kv::rbus::rbus_message&) { return kvsim::simulated_reader::reply::fail({0xFF}); });
    const _KV_CODOGRAMM codogramm{8, 0x55};
    EXPECT_EQ(KV_WriteCodogramm(&endpoint, 0, 9, &codogramm), KV_FAIL);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS)
        << "refusal keeps the key";
}

TEST_F(DeviceFunctions, ControlOutputsGoInArgumentOrder) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    capture(16);
    EXPECT_EQ(KV_SetControlOutputState(&endpoint, 0, 7, 8, 9), KV_SUCCESS);
    EXPECT_EQ(captured, std::vector<bytes>{(bytes{7, 8, 9})});
}

TEST_F(DeviceFunctions, EndpointAndAddressChecks) {
    EXPECT_EQ(KV_InitDevice(nullptr, 0), KV_INVALID_ARGUMENT);
    EXPECT_EQ(KV_InitDevice(&endpoint, 4), KV_INVALID_DEVICE_ADDRESS);
    const auto hid = sim.endpoint(line_name, ET_USBHID);
    EXPECT_EQ(KV_InitDevice(&hid, 1), KV_INVALID_DEVICE_ADDRESS);
    EXPECT_EQ(KV_GetInfoExt(&endpoint, 4, nullptr), KV_INVALID_DEVICE_ADDRESS);
    const auto unknown = sim.endpoint(line_name, 7);
    EXPECT_EQ(KV_InitDevice(&unknown, 0), KV_UNSUPPORTED_CONNECTION_TYPE);
    const _KV_ENDPOINT no_address{ET_SERIAL, nullptr};
    EXPECT_EQ(KV_InitDevice(&no_address, 0), KV_INVALID_ARGUMENT);
    EXPECT_EQ(KV_GetStatus(&no_address, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
    EXPECT_EQ(sim.writes(line_name), 0u);
}

TEST_F(DeviceFunctions, PortThatCannotOpenIsAnOpenError) {
    const auto missing = sim.endpoint("ttyNOWHERE");
    EXPECT_EQ(KV_InitDevice(&missing, 0), KV_OPEN_CONNECTION_ERROR);
    EXPECT_EQ(KV_GetInfoExt(&missing, 0, nullptr), KV_OPEN_CONNECTION_ERROR);
}

TEST_F(DeviceFunctions, FailedKeyExchangeLeavesTheDeviceUninitialised) {
    reader.faults().silent = true;
    EXPECT_EQ(KV_InitDevice(&endpoint, 0), KV_DEVICE_NOT_RESPONDING);
    reader.faults() = {};
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS) << "the entry is reused";
}

TEST_F(DeviceFunctions, ClosingReadersOfOneLine) {
    bus.attach(2);
    const auto a = endpoint;
    ASSERT_EQ(KV_InitDevice(&a, 0), KV_SUCCESS);
    ASSERT_EQ(KV_InitDevice(&a, 2), KV_SUCCESS);
    const auto connection = sim.connections(line_name).at(0);
    EXPECT_EQ(KV_CloseDevice(&a, 0), KV_SUCCESS);
    EXPECT_TRUE(connection->is_open()) << "the other reader still uses the line";
    EXPECT_EQ(KV_GetStatus(&a, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_GetStatus(&a, 2, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
    EXPECT_EQ(KV_CloseDevice(&a, 0), KV_FAIL);
    EXPECT_EQ(KV_CloseDevice(&a, 2), KV_SUCCESS);
    EXPECT_FALSE(connection->is_open()) << "the last reader closes the port";
    EXPECT_EQ(KV_CloseDevice(nullptr, 0), KV_INVALID_ARGUMENT);
}

// A port stays open, and held exclusively, only while readers of the endpoint are initialised:
// an identity query of an endpoint without them, answered or not, closes it again.
TEST_F(DeviceFunctions, GetInfoExtLeavesNoPortOpenWithoutInitialisedReaders) {
    ASSERT_EQ(KV_GetInfoExt(&endpoint, 0, nullptr), KV_SUCCESS);
    const auto connection = sim.connections(line_name).at(0);
    EXPECT_FALSE(connection->is_open()) << "answered";
    reader.faults().silent = true;
    EXPECT_EQ(KV_GetInfoExt(&endpoint, 0, nullptr), KV_DEVICE_NOT_RESPONDING);
    EXPECT_FALSE(connection->is_open()) << "not answered";
    reader.faults() = {};

    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    ASSERT_EQ(KV_GetInfoExt(&endpoint, 2, nullptr), KV_DEVICE_NOT_RESPONDING) << "no reader at 2";
    EXPECT_TRUE(connection->is_open()) << "the reader at 0 uses the port";
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
}

TEST_F(DeviceFunctions, IsolationWithoutSubscriptionsChangesNothing) {
    EXPECT_EQ(KV_IsolateDevice(&endpoint, 0), KV_NEED_INITIALIZATION);
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    EXPECT_EQ(KV_IsolateDevice(&endpoint, 0), KV_SUCCESS);
    EXPECT_EQ(KV_GetInfo(&endpoint, 0, nullptr), KV_SUCCESS) << "still ready, not isolated";
    EXPECT_EQ(KV_ResetIsolation(&endpoint, 0), KV_SUCCESS);
}

} // namespace
