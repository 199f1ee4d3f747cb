#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "communication/tests/fake_device_tree.h"
#include "kvsdk.h"

namespace {

using communication::testing::fake_device_tree;
using communication::testing::fake_hid_node;
using communication::testing::fake_tty_node;

struct found {
    uint32_t handle = 0;
    uint32_t count = 0;
};

found find(uint8_t mask) {
    found f;
    EXPECT_EQ(KV_FindEndPoints(&f.handle, mask, &f.count), KV_SUCCESS);
    return f;
}

TEST(DiscoveryFunctions, ListsHidBeforeSerialAndCopiesRecords) {
    fake_device_tree tree;
    fake_hid_node reader;
    reader.serial = "0123ABCD";
    reader.usb_product = "KL-8 USB Multi";
    tree.add_hidraw(reader);
    tree.add_tty(fake_tty_node::usb_adapter("ttyUSB0", "ftdi_sio", "FTDI", "USB-RS485 Cable"));

    const auto all = find(3);
    ASSERT_EQ(all.count, 2u);
    _KV_ENDPOINT_INFO info;
    std::memset(&info, 0x7F, sizeof info);
    ASSERT_EQ(KV_GetFoundEndPointInfo(all.handle, 0, &info), KV_SUCCESS);
    EXPECT_EQ(info.ENDPOINT_TYPE, ET_USBHID);
    EXPECT_STREQ(info.address, "0123ABCD");
    EXPECT_STREQ(info.friendly_name, "KL-8 USB Multi");
    EXPECT_EQ(info.address[63], 0);
    EXPECT_EQ(info.friendly_name[127], 0);
    ASSERT_EQ(KV_GetFoundEndPointInfo(all.handle, 1, &info), KV_SUCCESS);
    EXPECT_EQ(info.ENDPOINT_TYPE, ET_SERIAL);
    EXPECT_EQ(std::string(info.address), tree.dev_root() + "/ttyUSB0");

    std::memset(&info, 0x7F, sizeof info);
    EXPECT_EQ(KV_GetFoundEndPointInfo(all.handle, 2, &info), KV_FAIL);
    EXPECT_EQ(static_cast<unsigned char>(info.address[0]), 0x7F) << "output touched on a failed call";
    EXPECT_EQ(KV_CloseResource(all.handle), KV_SUCCESS);

    const struct {
        uint8_t mask;
        uint32_t count;
    } masks[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {0xFC, 0}};
    for (const auto& m : masks) {
        const auto f = find(m.mask);
        EXPECT_EQ(f.count, m.count) << "mask " << int(m.mask);
        KV_CloseResource(f.handle);
    }
}

TEST(DiscoveryFunctions, LongTextsAreCutAndTerminated) {
    fake_device_tree tree;
    fake_hid_node reader;
    reader.serial = std::string(63, 'S');
    reader.usb_product = std::string(200, 'P');
    tree.add_hidraw(reader);
    reader.serial = std::string(64, 'T');
    tree.add_hidraw(reader);

    const auto f = find(1);
    ASSERT_EQ(f.count, 2u);
    _KV_ENDPOINT_INFO info;
    ASSERT_EQ(KV_GetFoundEndPointInfo(f.handle, 0, &info), KV_SUCCESS);
    EXPECT_EQ(std::string(info.address), std::string(63, 'S'));
    EXPECT_EQ(std::string(info.friendly_name), std::string(127, 'P'));
    ASSERT_EQ(KV_GetFoundEndPointInfo(f.handle, 1, &info), KV_SUCCESS);
    EXPECT_EQ(std::string(info.address), std::string(63, 'T'));
    KV_CloseResource(f.handle);
}

TEST(DiscoveryFunctions, NullOutputsAreRefused) {
    uint32_t handle = 0, count = 0;
    EXPECT_EQ(KV_FindEndPoints(nullptr, 3, &count), KV_INVALID_ARGUMENT);
    EXPECT_EQ(KV_FindEndPoints(&handle, 3, nullptr), KV_INVALID_ARGUMENT);
    ASSERT_EQ(KV_FindEndPoints(&handle, 0, &count), KV_SUCCESS);
    EXPECT_EQ(KV_GetFoundEndPointInfo(handle, 0, nullptr), KV_FAIL);
    KV_CloseResource(handle);
}

} // namespace
