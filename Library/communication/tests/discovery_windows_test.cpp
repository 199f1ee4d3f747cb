// Windows endpoint discovery through enumerate_ports: the type mask and the order over a fixture,
// and one real walk of the system's device sets.
#include "communication/detail/windows_device_source.h"
#include "communication/enumerate_ports.h"
#include "communication/tests/fake_windows_devices.h"
#include "communication/tests/port_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using communication::default_reader_filter;
using communication::enumerate_ports;
using communication::testing::addresses;
using communication::testing::fake_hid_interface;
using communication::testing::fake_port;
using communication::testing::fake_windows_devices;
using communication::types::port_information;

// Discovery asks a reader, a keyboard and two ports while the object lives.
class WindowsDiscovery : public ::testing::Test {
protected:
    WindowsDiscovery() {
        fake_hid_interface keyboard;
        keyboard.path = "\\\\?\\hid#keyboard";
        keyboard.ids = communication::detail::hid_ids{0x046D, 0xC31C};
        keyboard.usage_page = 0x0001;
        devices->hid = {fake_hid_interface{}, keyboard};
        devices->port_devices = {fake_port(u"COM3"), fake_port(u"COM10")};
        communication::detail::set_windows_device_source(devices);
    }
    ~WindowsDiscovery() override { communication::detail::set_windows_device_source(nullptr); }

    std::shared_ptr<fake_windows_devices> devices = std::make_shared<fake_windows_devices>();
};

TEST_F(WindowsDiscovery, MaskChoosesTheKindsAndHidComesFirst) {
    const struct {
        std::uint8_t mask;
        std::vector<std::string> listed;
    } cases[] = {
        {0, {}},
        {1, {"AB12"}},
        {2, {"\\\\.\\COM3", "\\\\.\\COM10"}},
        {3, {"AB12", "\\\\.\\COM3", "\\\\.\\COM10"}},
        {0xFC, {}},
        {0xFF, {"AB12", "\\\\.\\COM3", "\\\\.\\COM10"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addresses(enumerate_ports(c.mask, &default_reader_filter)), c.listed)
            << "mask " << int(c.mask);
}

TEST_F(WindowsDiscovery, MaskZeroAsksTheSystemNothing) {
    EXPECT_TRUE(enumerate_ports(0, &default_reader_filter).empty());
    EXPECT_EQ(devices->set_queries, 0);
}

TEST_F(WindowsDiscovery, NoFilterTakesNoHidDevice) {
    EXPECT_EQ(addresses(enumerate_ports(3, nullptr)),
              (std::vector<std::string>{"\\\\.\\COM3", "\\\\.\\COM10"}));
}

TEST_F(WindowsDiscovery, HotPlugNodesAreInterfacePaths) {
    EXPECT_TRUE(communication::hid_node_is_reader(fake_hid_interface{}.path));
    EXPECT_FALSE(communication::hid_node_is_reader("\\\\?\\hid#keyboard"));
    EXPECT_FALSE(communication::hid_node_is_reader("\\\\?\\hid#unplugged"));
    EXPECT_EQ(communication::hid_node_directory(), "");
}

// Wine lists its virtual mouse and keyboard and no port; whatever the system lists, the walk
// comes back with well-formed endpoints.
TEST(WindowsSystemDiscovery, WalksTheSystemsDeviceSets) {
    const auto ports = enumerate_ports(3, &default_reader_filter);
    for (const auto& port : ports) {
        if (port.type == communication::endpoint_type_serial) {
            EXPECT_TRUE(port.address.starts_with("\\\\.\\")) << port.address;
            EXPECT_EQ(port.path, port.address);
        } else {
            EXPECT_EQ(port.type, communication::endpoint_type_usbhid);
            EXPECT_EQ(port.vendor_id, default_reader_filter.vendor);
            EXPECT_EQ(port.product_id, default_reader_filter.product);
        }
    }
    EXPECT_FALSE(communication::hid_node_is_reader("\\\\?\\hid#vid_1fc9&pid_000b#no_such_device"));
}

// Each device of the HID set shows one interface, so a detail record laid out wrongly for this
// build shows as paths missing. Asked for by its own ids, every interface is a reader to the
// hot-plug check, and discovery lists it exactly when its usage page is vendor-defined (Wine's
// virtual mouse and keyboard are not).
TEST(WindowsSystemDiscovery, SystemHidInterfacesAnswerForTheirOwnIds) {
    const auto source = communication::detail::current_windows_device_source();
    const auto set = source->hid_interfaces();
    if (set.devices.empty())
        GTEST_SKIP() << "the system has no HID device";
    EXPECT_EQ(set.interface_paths.size(), set.devices.size());
    for (const auto& path : set.interface_paths) {
        const auto device = source->open_hid_interface(path);
        if (!device)
            continue;
        const auto ids = device->attributes();
        ASSERT_TRUE(ids) << path;
        const communication::reader_filter own{ids->vendor, ids->product};
        EXPECT_TRUE(communication::hid_node_is_reader(path, own)) << path;
        EXPECT_FALSE(communication::hid_node_is_reader(
            path, {static_cast<std::uint16_t>(ids->vendor ^ 1), ids->product}))
            << path;
        const auto listed = enumerate_ports(1, &own);
        const bool found = std::any_of(listed.begin(), listed.end(),
                                       [&](const port_information& p) { return p.path == path; });
        const auto page = device->usage_page();
        EXPECT_EQ(found, page && *page >= 0xFF00) << path;
    }
}

} // namespace
