#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "communication/tests/fake_device_tree.h"
#include "kvsdk.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

using communication::testing::fake_device_tree;
using communication::testing::fake_hid_node;

// A simulated USB reader behind a fake hidraw node, driven through the real HID connection.
class UsbReader : public ::testing::Test {
protected:
    UsbReader() : reader(bus.attach(0)), line(bus, kvsim::pty_reader::framing::hid_reports) {
        fake_hid_node node;
        node.serial = "KV0001";
        node.usb_product = "KL-8 USB Multi";
        node.node_target = line.path();
        tree.add_hidraw(node);
    }
    ~UsbReader() override { KV_CloseDevice(&endpoint, 0); }

    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader;
    kvsim::pty_reader line;
    fake_device_tree tree;
    _KV_ENDPOINT endpoint{ET_USBHID, "kv0001"};
};

TEST_F(UsbReader, FoundAndInitialisedOverHid) {
    uint32_t handle = 0, count = 0;
    ASSERT_EQ(KV_FindDevices(&handle, 1, &count), KV_SUCCESS);
    ASSERT_EQ(count, 1u);
    _KV_ENDPOINT_INFO info;
    _KV_DEVICE_INFO_EXT device;
    ASSERT_EQ(KV_GetFoundDeviceInfo(handle, 0, &info, &device), KV_SUCCESS);
    EXPECT_EQ(info.ENDPOINT_TYPE, ET_USBHID);
    EXPECT_STREQ(info.address, "KV0001");
    EXPECT_STREQ(info.friendly_name, "KL-8 USB Multi");
    EXPECT_EQ(uint32_t{device.serial}, reader.identity().serial);
    KV_CloseResource(handle);

    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS) << "lower-case address finds the reader";
    _KV_DEVICE_INFO short_info;
    ASSERT_EQ(KV_GetInfo(&endpoint, 0, &short_info), KV_SUCCESS);
    EXPECT_EQ(short_info.info[2], 0x33);
    uint8_t status = 0;
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, &status, nullptr, nullptr, nullptr), KV_SUCCESS);
    EXPECT_EQ(status, 1);
}

TEST_F(UsbReader, LongReplySpansSeveralReports) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    // A 200-byte payload makes a 204-byte frame: four input reports, the last one padded.
    reader.on(2, true, [](kv::rbus::rbus_message&) {
        return kvsim::simulated_reader::reply::ok(std::vector<std::uint8_t>(200, 0x5A));
    });
    _KV_DEVICE_INFO info;
    ASSERT_EQ(KV_GetInfo(&endpoint, 0, &info), KV_SUCCESS);
    EXPECT_EQ(info.info[0], 0x5A);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS)
        << "cipher still in step";
}

TEST_F(UsbReader, UnpluggedReaderIsReported) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    line.unplug();
    const auto r = KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(r == KV_DEVICE_DISCONNECTED || r == KV_COMMUNICATION_ERROR) << r;
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
}

} // namespace
