#include "communication/enumerate_ports.h"
#include "communication/tests/fake_device_tree.h"
#include "communication/tests/port_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using communication::default_reader_filter;
using communication::enumerate_ports;
using communication::testing::addresses;
using communication::testing::fake_device_tree;
using communication::testing::fake_hid_node;
using communication::testing::fake_tty_node;
using communication::testing::vendor_report_descriptor;
using communication::types::port_information;

TEST(HidDiscovery, ListsReaderWithItsIdentity) {
    fake_device_tree tree;
    const auto node = tree.add_hidraw({});
    const auto ports = enumerate_ports(1, &default_reader_filter);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0], (port_information{1, "AB12", "KV-Reader USB", node, 0x1FC9, 0x000B}));
    EXPECT_EQ(node, tree.dev_root() + "/hidraw0");
}

struct hid_filter_case {
    const char* what;
    std::uint16_t vendor;
    std::uint16_t product;
    std::uint16_t usage_page;
    bool listed;
    // What a hot-plug watcher is told: the ids alone decide.
    bool reader;
};

void PrintTo(const hid_filter_case& c, std::ostream* out) {
    *out << c.what;
}

class HidDiscoveryFilter : public ::testing::TestWithParam<hid_filter_case> {
protected:
    // The case's device as the one HID node of the tree; its path.
    std::string add_node() {
        const auto& c = GetParam();
        fake_hid_node node;
        node.vendor = c.vendor;
        node.product = c.product;
        node.report_descriptor = vendor_report_descriptor(c.usage_page, 65, 65);
        return tree.add_hidraw(node);
    }

    fake_device_tree tree;
};

TEST_P(HidDiscoveryFilter, TakesOnlyVendorPageReadersOfTheFilter) {
    const auto& c = GetParam();
    add_node();
    EXPECT_EQ(enumerate_ports(1, &default_reader_filter).size(), c.listed ? 1u : 0u) << c.what;
}

TEST_P(HidDiscoveryFilter, HotPlugAsksForTheIdsOnly) {
    const auto& c = GetParam();
    const auto path = add_node();
    EXPECT_EQ(communication::hid_node_is_reader("hidraw0"), c.reader) << c.what;
    EXPECT_EQ(communication::hid_node_directory() + "/hidraw0", path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDiscoveryFilter,
    // clang-format off
                         ::testing::Values(hid_filter_case{"vendor page",        0x1FC9, 0x000B, 0xFF00, true,  true},
                                           hid_filter_case{"higher vendor page", 0x1FC9, 0x000B, 0xFFFF, true,  true},
                                           hid_filter_case{"page just below",    0x1FC9, 0x000B, 0xFEFF, false, true},
                                           hid_filter_case{"generic desktop",    0x1FC9, 0x000B, 0x0001, false, true},
                                           hid_filter_case{"other vendor",       0x046D, 0x000B, 0xFF00, false, false},
                                           hid_filter_case{"other product",      0x1FC9, 0x000C, 0xFF00, false, false}),
    // clang-format on
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(HidDiscovery, OtherFilterPicksOtherDevices) {
    fake_device_tree tree;
    fake_hid_node node;
    node.vendor = 0x1234;
    node.product = 0x5678;
    tree.add_hidraw(node);
    tree.add_hidraw({});
    const communication::reader_filter other{0x1234, 0x5678};
    const auto ports = enumerate_ports(1, &other);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].vendor_id, 0x1234);
    EXPECT_EQ(ports[0].product_id, 0x5678);
}

TEST(HidDiscovery, NoFilterTakesNoHidDevice) {
    fake_device_tree tree;
    tree.add_hidraw({});
    EXPECT_TRUE(enumerate_ports(1, nullptr).empty());
}

TEST(HidDiscovery, MissingSerialNumberListedWithEmptyAddress) {
    fake_device_tree tree;
    fake_hid_node node;
    node.serial = "";
    tree.add_hidraw(node);
    const auto ports = enumerate_ports(1, &default_reader_filter);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].address, "");
}

TEST(HidDiscovery, FriendlyNameFallsBackToHidName) {
    fake_device_tree tree;
    fake_hid_node not_usb;
    not_usb.usb = false;
    fake_hid_node no_product_string;
    no_product_string.usb_product = "";
    no_product_string.hid_name = "Kelvanto bare";
    tree.add_hidraw(not_usb);
    tree.add_hidraw(no_product_string);
    const auto ports = enumerate_ports(1, &default_reader_filter);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].friendly_name, "Kelvanto KV-Reader");
    EXPECT_EQ(ports[1].friendly_name, "Kelvanto bare");
}

TEST(HidDiscovery, UnreadableDescriptorOrUeventLeavesDeviceOut) {
    fake_device_tree tree;
    fake_hid_node broken;
    broken.report_descriptor = {0x06, 0x00, 0xFF, 0x09}; // truncated
    tree.add_hidraw(broken);
    EXPECT_TRUE(enumerate_ports(1, &default_reader_filter).empty());
}

TEST(HidDiscovery, NodeWithoutSysfsEntryIsNoReader) {
    fake_device_tree tree;
    tree.add_hidraw({});
    EXPECT_TRUE(communication::hid_node_is_reader("hidraw0"));
    EXPECT_FALSE(communication::hid_node_is_reader("hidraw1"));
    const communication::reader_filter other{0x1234, 0x5678};
    EXPECT_FALSE(communication::hid_node_is_reader("hidraw0", other));
}

TEST(SerialDiscovery, ListsHardwarePortsWithFriendlyNames) {
    fake_device_tree tree;
    tree.add_tty(fake_tty_node::platform_port("ttyS0", "serial8250", "4"));
    tree.add_tty(fake_tty_node::platform_port("ttyS1", "serial8250", "0"));
    tree.add_tty(fake_tty_node::virtual_terminal("tty0"));
    tree.add_tty(fake_tty_node::usb_adapter("ttyUSB0", "ftdi_sio", "FTDI", "FT232R USB UART"));
    tree.add_tty(fake_tty_node::platform_port("ttyAMA0", ""));
    const auto ports = enumerate_ports(2, &default_reader_filter);
    const auto& dev = tree.dev_root();
    EXPECT_EQ(ports, (std::vector<port_information>{
                         {2, dev + "/ttyAMA0", "", dev + "/ttyAMA0", 0, 0},
                         {2, dev + "/ttyS0", "serial8250", dev + "/ttyS0", 0, 0},
                         {2, dev + "/ttyUSB0", "FTDI FT232R USB UART", dev + "/ttyUSB0", 0, 0},
                     }));
}

TEST(SerialDiscovery, DriverNameIsTheHardwaresNotTheSerialBaseLayers) {
    fake_device_tree tree;
    auto node = fake_tty_node::platform_port("ttyS0", "serial8250", "4");
    node.below_serial_base = true;
    tree.add_tty(node);
    const auto ports = enumerate_ports(2, nullptr);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].friendly_name, "serial8250");
}

TEST(SerialDiscovery, OnlyUnknownLegacyUartIsLeftOut) {
    fake_device_tree tree;
    // The type check belongs to legacy 8250 ports; other drivers need no such file.
    tree.add_tty(fake_tty_node::platform_port("ttyS4", "serial8250", "0"));
    tree.add_tty(fake_tty_node::platform_port("ttyS5", "serial8250"));
    tree.add_tty(fake_tty_node::platform_port("ttyACM0", "cdc_acm", "0"));
    EXPECT_EQ(addresses(enumerate_ports(2, nullptr)),
              (std::vector<std::string>{tree.dev_root() + "/ttyACM0", tree.dev_root() + "/ttyS5"}));
}

TEST(Discovery, OrderIsByNameWithNumbersAsNumbersAndStable) {
    fake_device_tree tree;
    for (int index : {10, 2, 1}) {
        fake_hid_node node;
        node.index = index;
        node.serial = "R" + std::to_string(index);
        tree.add_hidraw(node);
    }
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0"})
        tree.add_tty(fake_tty_node::platform_port(name, "usb-serial"));
    const auto first = enumerate_ports(3, &default_reader_filter);
    const auto& dev = tree.dev_root();
    EXPECT_EQ(addresses(first), (std::vector<std::string>{"R1", "R2", "R10", dev + "/ttyACM0",
                                                          dev + "/ttyUSB2", dev + "/ttyUSB10"}));
    EXPECT_EQ(enumerate_ports(3, &default_reader_filter), first);
}

struct mask_case {
    std::uint8_t mask;
    std::vector<std::uint8_t> types;
};

void PrintTo(const mask_case& c, std::ostream* out) {
    *out << "mask " << int(c.mask);
}

class DiscoveryMask : public ::testing::TestWithParam<mask_case> {};

TEST_P(DiscoveryMask, SelectsEndpointKindsHidFirst) {
    fake_device_tree tree;
    tree.add_tty(fake_tty_node::platform_port("ttyUSB0", "ftdi_sio"));
    tree.add_hidraw({});
    std::vector<std::uint8_t> types;
    for (const auto& p : enumerate_ports(GetParam().mask, &default_reader_filter))
        types.push_back(p.type);
    EXPECT_EQ(types, GetParam().types) << "mask " << int(GetParam().mask);
}

INSTANTIATE_TEST_SUITE_P(Masks, DiscoveryMask,
                         ::testing::Values(mask_case{0, {}}, mask_case{1, {1}}, mask_case{2, {2}},
                                           mask_case{3, {1, 2}}, mask_case{0xFC, {}},
                                           mask_case{0xFF, {1, 2}}),
                         [](const auto& info) { return "mask" + std::to_string(info.param.mask); });

TEST(Discovery, MissingSysfsGivesEmptyList) {
    fake_device_tree tree;
    communication::testing::scoped_sysfs_roots nowhere(tree.sys_root() + "/absent", tree.dev_root());
    EXPECT_TRUE(enumerate_ports(3, &default_reader_filter).empty());
}

} // namespace
