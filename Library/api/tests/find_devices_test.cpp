#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "communication/tests/fake_device_tree.h"
#include "kvsdk.h"
#include "simulated_endpoints.h"

namespace {

using communication::testing::fake_device_tree;
using communication::testing::fake_tty_node;

TEST(FindDevices, ProbesEveryLineInDiscoveryOrder) {
    fake_device_tree tree;
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2"})
        tree.add_tty(fake_tty_node::usb_adapter(name, "ftdi_sio", "FTDI", "RS485"));
    kv::testing::simulated_endpoints sim;
    const auto line0 = tree.dev_root() + "/ttyUSB0";
    const auto line2 = tree.dev_root() + "/ttyUSB2";
    kvsim::reader_identity first;
    first.serial = 0x1111;
    kvsim::reader_identity second;
    second.serial = 0x2222;
    sim.line(line0).attach(1, first);
    sim.line(line0).attach(3, second);
    auto& flaky = sim.line(line2).attach(0);
    flaky.faults().corrupt_frame_crc = true;
    // ttyUSB1 has no line behind it: its port cannot be opened and it is skipped.

    uint32_t handle = 0, count = 0;
    ASSERT_EQ(KV_FindDevices(&handle, 2, &count), KV_SUCCESS);
    ASSERT_EQ(count, 2u);
    _KV_ENDPOINT_INFO endpoint;
    _KV_DEVICE_INFO_EXT device;
    ASSERT_EQ(KV_GetFoundDeviceInfo(handle, 0, &endpoint, &device), KV_SUCCESS);
    EXPECT_EQ(std::string(endpoint.address), line0);
    EXPECT_EQ(endpoint.ENDPOINT_TYPE, ET_SERIAL);
    EXPECT_EQ(device.address, 1);
    EXPECT_EQ(uint32_t{device.serial}, 0x1111u);
    ASSERT_EQ(KV_GetFoundDeviceInfo(handle, 1, &endpoint, &device), KV_SUCCESS);
    EXPECT_EQ(device.address, 3);
    EXPECT_EQ(uint32_t{device.serial}, 0x2222u);
    EXPECT_EQ(KV_GetFoundDeviceInfo(handle, 2, &endpoint, &device), KV_FAIL);

    // Two attempts for each address; the line is closed after the probe.
    const auto& seen = flaky.commands_seen();
    EXPECT_EQ(seen.size(), 2u);
    for (const auto& c : sim.connections(line0))
        EXPECT_FALSE(c->is_open());

    _KV_ENDPOINT_INFO list_entry;
    uint32_t endpoints = 0, endpoint_count = 0;
    ASSERT_EQ(KV_FindEndPoints(&endpoints, 2, &endpoint_count), KV_SUCCESS);
    EXPECT_EQ(KV_GetFoundDeviceInfo(endpoints, 0, &list_entry, &device), KV_WRONG_RESOURCE_TYPE);
    EXPECT_EQ(KV_GetFoundEndPointInfo(handle, 0, &list_entry), KV_WRONG_RESOURCE_TYPE);
    KV_CloseResource(endpoints);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
}

TEST(FindDevicesConcurrency, TwoThreadsOnTwoReadersOfOneLine) {
    kv::testing::simulated_endpoints sim;
    auto& bus = sim.line("ttyKV9");
    bus.attach(0);
    bus.attach(1);
    const auto endpoint = sim.endpoint("ttyKV9");
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    ASSERT_EQ(KV_InitDevice(&endpoint, 1), KV_SUCCESS);
    std::vector<std::thread> threads;
    for (uint8_t address : {0, 1}) {
        threads.emplace_back([&endpoint, address] {
            for (int n = 0; n < 50; ++n) {
                EXPECT_EQ(KV_GetStatus(&endpoint, address, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
                EXPECT_EQ(KV_GetInfo(&endpoint, address, nullptr), KV_SUCCESS);
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

TEST(FindDevicesConcurrency, CloseWhileAnotherThreadUsesTheReader) {
    kv::testing::simulated_endpoints sim;
    sim.line("ttyKV8").attach(0);
    const auto endpoint = sim.endpoint("ttyKV8");
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    std::thread user([&endpoint] {
        for (int n = 0; n < 100; ++n) {
            const auto r = KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr);
            EXPECT_TRUE(r == KV_SUCCESS || r == KV_NEED_INITIALIZATION || r == KV_CONNECTION_CLOSED) << r;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(KV_CloseDevice(&endpoint, 0), KV_SUCCESS);
    user.join();
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
}

} // namespace
