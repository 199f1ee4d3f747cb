// Windows discovery's decisions over a table of fake HID interfaces and ports.
#include "communication/detail/windows_device_source.h"
#include "communication/tests/fake_windows_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using communication::default_reader_filter;
using communication::detail::hid_ids;
using communication::detail::interface_has_ids;
using communication::detail::list_hid_endpoints;
using communication::detail::list_serial_endpoints;
using communication::detail::setup_device_properties;
using communication::detail::utf8_from_utf16;
using communication::testing::fake_hid_interface;
using communication::testing::fake_port;
using communication::testing::fake_windows_devices;
using communication::types::port_information;

// gtest parameter names allow only letters, digits and underscores, so spaces in the case
// descriptions become underscores.
std::string underscored(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Only the path changes; every other field keeps fake_hid_interface's defaults. The first test
// shows those defaults make a listed reader: serial AB12, product KV-Reader USB, and ids matching
// default_reader_filter.
fake_hid_interface hid_at(std::string path) {
    fake_hid_interface device;
    device.path = std::move(path);
    return device;
}

TEST(WindowsHidListing, ListsReaderWithItsIdentity) {
    fake_windows_devices devices;
    devices.hid = {hid_at("\\\\?\\hid#reader1")};
    // The port_information fields in order: type 1 for HID, serial as address, product as
    // friendly_name, the interface path, then vendor and product id.
    EXPECT_EQ(
        list_hid_endpoints(devices, default_reader_filter),
        (std::vector<port_information>{{1, "AB12", "KV-Reader USB", "\\\\?\\hid#reader1", 0x1FC9, 0x000B}}));
}

// One variation of the default interface. listed says whether list_hid_endpoints takes it, reader
// whether interface_has_ids reports it.
struct hid_device_case {
    const char* what;
    fake_hid_interface device;
    bool listed;
    // What a hot-plug watcher is told: the ids alone decide.
    bool reader;
};

void PrintTo(const hid_device_case& c, std::ostream* out) {
    *out << c.what;
}

// Starts from the default interface and applies a single change, so each case differs from a
// listed reader in exactly one field.
hid_device_case hid_case(const char* what, bool listed, bool reader, void (*change)(fake_hid_interface&)) {
    hid_device_case c{what, {}, listed, reader};
    change(c.device);
    return c;
}

class WindowsHidCandidate : public ::testing::TestWithParam<hid_device_case> {};

TEST_P(WindowsHidCandidate, TakesOnlyVendorPageReadersOfTheFilter) {
    fake_windows_devices devices;
    devices.hid = {GetParam().device};
    // Listing needs ids that match the filter, a path that opens, and a usage page in the range
    // the cases mark as listed.
    EXPECT_EQ(list_hid_endpoints(devices, default_reader_filter).size(), GetParam().listed ? 1u : 0u);
}

TEST_P(WindowsHidCandidate, HotPlugAsksForTheIdsOnly) {
    fake_windows_devices devices;
    devices.hid = {GetParam().device};
    // interface_has_ids gets only the path and the filter. A wrong or missing usage page still
    // counts as a reader; wrong or missing ids, or a path that does not open, do not.
    EXPECT_EQ(interface_has_ids(devices, GetParam().device.path, default_reader_filter), GetParam().reader);
}

// Page 0xFFFF is listed and 0xFEFF is not, which pins the lower edge between them. Generic desktop
// and a missing page are not listed but still report a reader; other vendor, other product, no
// attributes and an unopenable path do neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsHidCandidate,
    ::testing::Values(
        hid_case("vendor page", true, true, [](fake_hid_interface&) {}),
        hid_case("highest vendor page", true, true, [](fake_hid_interface& d) { d.usage_page = 0xFFFF; }),
        hid_case("page just below", false, true, [](fake_hid_interface& d) { d.usage_page = 0xFEFF; }),
        hid_case("generic desktop", false, true, [](fake_hid_interface& d) { d.usage_page = 0x0001; }),
        hid_case("no capabilities", false, true, [](fake_hid_interface& d) { d.usage_page.reset(); }),
        hid_case("other vendor", false, false,
                 [](fake_hid_interface& d) {
                     d.ids = hid_ids{0x046D, 0x000B};
                 }),
        hid_case("other product", false, false,
                 [](fake_hid_interface& d) {
                     d.ids = hid_ids{0x1FC9, 0x000C};
                 }),
        hid_case("no attributes", false, false, [](fake_hid_interface& d) { d.ids.reset(); }),
        hid_case("path does not open", false, false, [](fake_hid_interface& d) { d.opens = false; })),
    [](const auto& info) { return underscored(info.param.what); });

TEST(WindowsHidListing, UnreadableStringsLeaveTheirFieldsEmpty) {
    fake_windows_devices devices;
    devices.hid = {hid_at("a"), hid_at("b")};
    devices.hid[0].serial_number.reset();
    devices.hid[1].product.reset();
    // A missing serial number leaves address empty and a missing product leaves friendly_name
    // empty. Both interfaces are still listed.
    const auto ports = list_hid_endpoints(devices, default_reader_filter);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].address, "");
    EXPECT_EQ(ports[0].friendly_name, "KV-Reader USB");
    EXPECT_EQ(ports[1].address, "AB12");
    EXPECT_EQ(ports[1].friendly_name, "");
}

TEST(WindowsHidListing, StringsEndAtTheFirstNulOfTheirBuffer) {
    fake_windows_devices devices;
    devices.hid = {hid_at("a")};
    devices.hid[0].serial_number = u"AB12\0\0CD34"s;
    devices.hid[0].product = u"Считыватель\0left over"s;
    // Each string is cut at its first NUL, with the rest of the buffer dropped, and non-ASCII text
    // comes out as UTF-8.
    const auto ports = list_hid_endpoints(devices, default_reader_filter);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].address, "AB12");
    EXPECT_EQ(ports[0].friendly_name, "Считыватель");
}

TEST(WindowsHidListing, KeepsTheInterfaceOrderOpensEachOnceAndClosesAll) {
    fake_windows_devices devices;
    devices.hid = {hid_at("r1"), hid_at("keyboard"), hid_at("r2"), hid_at("gone")};
    devices.hid[0].serial_number = u"S1";
    devices.hid[1].usage_page = 0x0001;
    devices.hid[2].serial_number = u"S2";
    devices.hid[3].opens = false;
    // Results follow the table's order. The keyboard, with a generic-desktop page, and gone, whose
    // path does not open, are left out.
    const auto ports = list_hid_endpoints(devices, default_reader_filter);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].path, "r1");
    EXPECT_EQ(ports[0].address, "S1");
    EXPECT_EQ(ports[1].path, "r2");
    EXPECT_EQ(ports[1].address, "S2");
    // Every path, listed or not, is opened exactly once, and open_handles back at 0 shows each
    // opened handle was closed again.
    EXPECT_EQ(devices.opens_of_path,
              (std::map<std::string, int>{{"r1", 1}, {"keyboard", 1}, {"r2", 1}, {"gone", 1}}));
    EXPECT_EQ(devices.open_handles, 0);
}

TEST(WindowsHidListing, AnotherFilterPicksOtherDevices) {
    fake_windows_devices devices;
    devices.hid = {hid_at("reader"), hid_at("other")};
    devices.hid[1].ids = hid_ids{0x1234, 0x5678};
    // The given vendor and product ids replace the default filter, so the default reader no longer
    // matches and only other is taken.
    const auto ports = list_hid_endpoints(devices, {0x1234, 0x5678});
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].path, "other");
    EXPECT_EQ(ports[0].vendor_id, 0x1234);
    EXPECT_EQ(ports[0].product_id, 0x5678);
}

// set_devices are the setup devices of the HID set, each a class name that may be missing plus a
// driver flag. listed says whether both interfaces are taken.
struct class_check_case {
    const char* what;
    std::vector<setup_device_properties> set_devices;
    bool listed;
};

void PrintTo(const class_check_case& c, std::ostream* out) {
    *out << c.what;
}

class WindowsHidClassCheck : public ::testing::TestWithParam<class_check_case> {};

// The set's devices are walked from the first: another class is passed over, the first
// HIDClass device decides by its driver property, an unreadable class name ends the walk.
TEST_P(WindowsHidClassCheck, DecidesForEveryInterfaceOfTheSet) {
    fake_windows_devices devices;
    devices.hid = {hid_at("r1"), hid_at("r2")};
    devices.hid_set_devices = GetParam().set_devices;
    // The class check decides for all interfaces together, so the count is either 2 or 0.
    EXPECT_EQ(list_hid_endpoints(devices, default_reader_filter).size(), GetParam().listed ? 2u : 0u);
}

// A HIDClass device without a driver denies even when a HIDClass device with a driver follows it.
// An unreadable class before a good HIDClass also denies, as does an empty set.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsHidClassCheck,
    ::testing::Values(
        class_check_case{"HIDClass with driver", {{"HIDClass", true}}, true},
        class_check_case{"other class first", {{"USB", true}, {"HIDClass", true}}, true},
        class_check_case{"HIDClass without driver", {{"HIDClass", false}, {"HIDClass", true}}, false},
        class_check_case{"unreadable class first", {{std::nullopt, true}, {"HIDClass", true}}, false},
        class_check_case{"no HIDClass device", {{"USB", true}, {"Keyboard", true}}, false},
        class_check_case{"empty set", {}, false}),
    [](const auto& info) { return underscored(info.param.what); });

TEST(WindowsSerialListing, PortNameBecomesTheDevicePath) {
    fake_windows_devices devices;
    devices.port_devices = {fake_port(u"COM10", u"USB Serial Port (COM10)")};
    EXPECT_EQ(list_serial_endpoints(devices),
              (std::vector<port_information>{
                  {2, "\\\\.\\COM10", "USB Serial Port (COM10)", "\\\\.\\COM10", 0, 0}}));
}

// The system's order stays; ports without a usable PortName are left out; parallel ports are
// in the class too.
TEST(WindowsSerialListing, ListsPortsWithANameInTheSystemsOrder) {
    fake_windows_devices devices;
    // NULs end both PortName and the friendly name. The entry with no PortName and the one with an
    // empty PortName are skipped, LPT1 is kept, and a one-argument fake_port gives an empty
    // friendly name.
    devices.port_devices = {
        fake_port(u"COM3\0"s, u"Последовательный порт (COM3)\0junk"s),
        {std::nullopt, u"Modem without PortName"},
        fake_port(u"COM1"),
        fake_port(u""),
        fake_port(u"LPT1", u"Printer Port (LPT1)"),
    };
    const auto ports = list_serial_endpoints(devices);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].address, "\\\\.\\COM3");
    EXPECT_EQ(ports[0].friendly_name, "Последовательный порт (COM3)");
    EXPECT_EQ(ports[1].address, "\\\\.\\COM1");
    EXPECT_EQ(ports[1].friendly_name, "");
    EXPECT_EQ(ports[2].address, "\\\\.\\LPT1");
    EXPECT_EQ(ports[2].path, "\\\\.\\LPT1");
    EXPECT_EQ(ports[2].type, 2);
}

// UTF-16 units going in and the UTF-8 bytes expected out.
struct utf16_case {
    const char* what;
    std::u16string units;
    std::string utf8;
};

void PrintTo(const utf16_case& c, std::ostream* out) {
    *out << c.what;
}

class Utf16Text : public ::testing::TestWithParam<utf16_case> {};

TEST_P(Utf16Text, ConvertsUpToTheFirstNul) {
    EXPECT_EQ(utf8_from_utf16(GetParam().units), GetParam().utf8);
}

// An unpaired high or low surrogate, whether at the end or before other text, each become the same
// three-byte sequence, and the text around it is kept. Conversion stops at the first NUL, and a
// 256-unit buffer without a NUL is converted whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Text,
    ::testing::Values(utf16_case{"ascii", u"AB12", "AB12"}, utf16_case{"empty", u"", ""},
                      utf16_case{"cyrillic", u"Считыватель",
                                 "\xD0\xA1\xD1\x87\xD0\xB8\xD1\x82\xD1\x8B\xD0\xB2\xD0"
                                 "\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C"},
                      utf16_case{"two byte edge", u"\u007F\u0080\u07FF", "\x7F\xC2\x80\xDF\xBF"},
                      utf16_case{"three byte", u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
                      utf16_case{"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      utf16_case{"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                      utf16_case{"lone high surrogate at end", u"A"s + char16_t(0xD83D), "A\xEF\xBF\xBD"},
                      utf16_case{"high surrogate before text", std::u16string{0xD83D, u'B'},
                                 "\xEF\xBF\xBD"
                                 "B"},
                      utf16_case{"lone low surrogate", std::u16string{0xDE00, u'C'},
                                 "\xEF\xBF\xBD"
                                 "C"},
                      utf16_case{"text after the first NUL", u"AB\0CD"s, "AB"},
                      utf16_case{"NUL first", u"\0AB"s, ""},
                      utf16_case{"whole buffer without NUL", std::u16string(256, u'x'),
                                 std::string(256, 'x')}),
    [](const auto& info) { return underscored(info.param.what); });

} // namespace
