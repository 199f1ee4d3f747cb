#include "communication/hid/hid_connection.h"
#include "communication/tests/api_error_of.h"
#include "communication/tests/fake_device_tree.h"
#include "communication/tests/pty_pair.h"
#include "errors/api_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using communication::hid_connection_ex;
using communication::hid_settings;
using communication::testing::fake_device_tree;
using communication::testing::fake_hid_node;
using communication::testing::pty_pair;
using communication::testing::vendor_report_descriptor;
using kv::errors::api_error;
using kv::errors::api_exception;
using bytes = std::vector<std::uint8_t>;

using communication::testing::api_error_of;

fake_hid_node reader_on(const pty_pair& line, const std::string& serial = "AB12") {
    fake_hid_node node;
    node.serial = serial;
    node.node_target = line.slave_path();
    return node;
}

// A reader with 65-byte reports whose hidraw node is a pty: the test plays the device on
// the master side, one report per write.
class HidConnection : public ::testing::Test {
protected:
    HidConnection() { tree.add_hidraw(reader_on(line)); }

    pty_pair line;
    fake_device_tree tree;
};

TEST_F(HidConnection, OpensBySerialNumberIgnoringCaseAndLearnsReportLengths) {
    hid_connection_ex reader("ab12");
    reader.open();
    EXPECT_TRUE(reader.is_open());
    EXPECT_EQ(reader.input_report_length(), 65);
    EXPECT_EQ(reader.output_report_length(), 65);
    reader.open();
    EXPECT_TRUE(reader.is_open());
    reader.close();
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(reader.output_report_length(), 0);
}

TEST_F(HidConnection, WriteSendsOneZeroPaddedReportWithReportIdZero) {
    hid_connection_ex reader("AB12");
    reader.open();
    bytes data(10);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(0xC0 + i);
    EXPECT_EQ(reader.write(data.data(), data.size()), 10u);
    bytes expected(65, 0);
    std::copy(data.begin(), data.end(), expected.begin() + 1);
    EXPECT_EQ(line.read_master(100, 1s), expected);
}

TEST_F(HidConnection, WriteLongerThanAReportSendsWhatFits) {
    hid_connection_ex reader("AB12");
    reader.open();
    bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(reader.write(data.data(), data.size()), 64u);
    bytes expected{0};
    expected.insert(expected.end(), data.begin(), data.begin() + 64);
    EXPECT_EQ(line.read_master(200, 1s), expected);
}

TEST_F(HidConnection, ReadDeliversEachInputReportAsReceived) {
    hid_connection_ex reader("AB12");
    reader.open();
    bytes full(64, 0);
    full[0] = 0x05;
    full[1] = 0x81;
    struct read_case {
        const char* what;
        bytes report;
        std::size_t max;
        bytes expected;
    };
    const std::vector<read_case> cases = {
        {"whole report with padding", full, 100, full},
        {"short report", {0x01, 0x02, 0x03, 0x04, 0x05}, 100, {0x01, 0x02, 0x03, 0x04, 0x05}},
        {"lone 0 means no card", {0x00}, 100, {0x00}},
        {"leading 0 is data", {0x00, 0x05, 0x07}, 100, {0x00, 0x05, 0x07}},
        {"caller wants less", full, 3, {0x05, 0x81, 0x00}},
    };
    for (const auto& c : cases) {
        line.write_master(c.report);
        bytes buffer(c.max, 0xEE);
        const auto n = reader.read(buffer.data(), buffer.size(), 1000);
        buffer.resize(n);
        EXPECT_EQ(buffer, c.expected) << c.what;
    }
}

TEST_F(HidConnection, ReadWithoutReportTimesOutAndStaysOpen) {
    hid_connection_ex reader("AB12");
    reader.open();
    std::uint8_t buffer[64];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(api_error_of([&] { reader.read(buffer, sizeof buffer, 150); }), api_error::operation_timed_out);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_TRUE(reader.is_open());
}

TEST_F(HidConnection, PurgeAndFlushLeaveQueuedReportsAlone) {
    hid_connection_ex reader("AB12");
    reader.open();
    line.write_master({0x42});
    std::this_thread::sleep_for(20ms);
    reader.purge(communication::purge_mode::input);
    reader.purge(communication::purge_mode::both);
    reader.flush(0);
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.read(&byte, 1, 1000), 1u);
    EXPECT_EQ(byte, 0x42);
}

TEST_F(HidConnection, ClosedNullAndZeroArguments) {
    hid_connection_ex reader("AB12");
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(api_error_of([&] { reader.read(buffer, 8, 100); }), api_error::connection_closed);
    EXPECT_EQ(api_error_of([&] { reader.write(buffer, 8); }), api_error::connection_closed);
    reader.open();
    EXPECT_THROW(reader.read(nullptr, 8, 100), std::invalid_argument);
    EXPECT_THROW(reader.write(nullptr, 8), std::invalid_argument);
    EXPECT_EQ(reader.read(buffer, 0, 100), 0u);
    EXPECT_EQ(reader.write(buffer, 0), 0u);
    EXPECT_TRUE(line.read_master(1, 100ms).empty());
    reader.close();
    EXPECT_EQ(api_error_of([&] { reader.write(buffer, 8); }), api_error::connection_closed);
}

TEST_F(HidConnection, UnpluggedReaderGivesPortDisconnected) {
    hid_connection_ex reader("AB12");
    reader.open();
    line.close_master();
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(api_error_of([&] { reader.read(buffer, 8, 1000); }), api_error::port_disconnected);
    EXPECT_EQ(api_error_of([&] { reader.write(buffer, 8); }), api_error::port_disconnected);
    EXPECT_TRUE(reader.is_open());
}

TEST_F(HidConnection, ExceptionTextNamesUnitLineAndAddress) {
    hid_connection_ex reader("ZZ99");
    std::string text;
    try {
        reader.open();
    } catch (const api_exception& e) {
        text = e.what();
    }
    const std::regex expected(
        R"(^\[.*communication/hid/hid_connection\.cpp:[0-9]+\] cannot open port 'ZZ99': invalid port name$)");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(HidConnectionLookup, WithTwoReadersOfOneSerialTheLastListedIsOpened) {
    pty_pair first;
    pty_pair second;
    fake_device_tree tree;
    auto node = reader_on(second);
    node.index = 7;
    tree.add_hidraw(node);
    node = reader_on(first);
    node.index = 3;
    tree.add_hidraw(node);
    hid_connection_ex reader("AB12");
    reader.open();
    const std::uint8_t byte = 0x99;
    reader.write(&byte, 1);
    EXPECT_EQ(second.read_master(65, 1s).size(), 65u);
    EXPECT_TRUE(first.read_master(1, 100ms).empty());
}

TEST(HidConnectionLookup, ReaderPluggedInAgainIsFoundUnderItsNewNode) {
    pty_pair line;
    fake_device_tree tree;
    const auto old_node = tree.add_hidraw(reader_on(line));
    hid_connection_ex reader("AB12");
    reader.open();
    reader.close();
    std::filesystem::remove(old_node);
    std::filesystem::remove(tree.sys_root() + "/class/hidraw/hidraw0");
    EXPECT_EQ(api_error_of([&] { reader.open(); }), api_error::invalid_port_name);
    tree.add_hidraw(reader_on(line));
    reader.open();
    const std::uint8_t byte = 0x11;
    reader.write(&byte, 1);
    EXPECT_EQ(line.read_master(65, 1s).size(), 65u);
}

TEST(HidConnectionLookup, OpenFailuresMapToTheirErrors) {
    struct open_case {
        const char* what;
        std::function<void(fake_device_tree&, const pty_pair&)> build;
        api_error expected;
    };
    const std::vector<open_case> cases = {
        {"no reader", [](fake_device_tree&, const pty_pair&) {}, api_error::invalid_port_name},
        {"other serial",
         [](fake_device_tree& tree, const pty_pair& line) { tree.add_hidraw(reader_on(line, "AB123")); },
         api_error::invalid_port_name},
        {"not a vendor page",
         [](fake_device_tree& tree, const pty_pair& line) {
             auto node = reader_on(line);
             node.report_descriptor = vendor_report_descriptor(0x0001, 65, 65);
             tree.add_hidraw(node);
         },
         api_error::invalid_port_name},
        {"node missing",
         [](fake_device_tree& tree, const pty_pair& line) {
             std::filesystem::remove(tree.add_hidraw(reader_on(line)));
         },
         api_error::invalid_port_name},
        {"node cannot be opened for writing",
         [](fake_device_tree& tree, const pty_pair& line) {
             const auto node = tree.add_hidraw(reader_on(line));
             std::filesystem::remove(node);
             std::filesystem::create_directory(node);
         },
         api_error::port_busy},
        {"no output report",
         [](fake_device_tree& tree, const pty_pair& line) {
             auto node = reader_on(line);
             node.report_descriptor = vendor_report_descriptor(0xFF00, 65, 0);
             tree.add_hidraw(node);
         },
         api_error::connection_configuration_fail},
    };
    for (const auto& c : cases) {
        pty_pair line;
        fake_device_tree tree;
        c.build(tree, line);
        hid_connection_ex reader("AB12");
        EXPECT_EQ(api_error_of([&] { reader.open(); }), c.expected) << c.what;
        EXPECT_FALSE(reader.is_open()) << c.what;
    }
}

TEST(HidConnectionConstruction, AddressKindAndReportReads) {
    EXPECT_THROW(hid_connection_ex(""), std::invalid_argument);
    hid_connection_ex reader("ab12");
    EXPECT_EQ(reader.name(), "ab12");
    EXPECT_EQ(reader.kind(), 2);
    EXPECT_TRUE(reader.reads_whole_reports());
    EXPECT_FALSE(reader.is_open());
}

TEST(HidConnectionByPath, DevicePathOpensWithoutLookup) {
    pty_pair line;
    fake_device_tree tree;
    auto node = reader_on(line, "");
    node.report_descriptor = vendor_report_descriptor(0xFF00, 65, 33);
    const auto path = tree.add_hidraw(node);
    hid_settings by_path;
    by_path.address_is_device_path = true;
    hid_connection_ex reader(path, by_path);
    reader.open();
    EXPECT_EQ(reader.output_report_length(), 33);
    const std::uint8_t byte = 0x3C;
    EXPECT_EQ(reader.write(&byte, 1), 1u);
    EXPECT_EQ(line.read_master(100, 1s).size(), 33u);
}

TEST_F(HidConnection, ConcurrencyOpenWaitsForTheConnectionLock) {
    hid_connection_ex reader("AB12");
    reader.lock();
    std::atomic<bool> other_locked{true};
    std::atomic<bool> opened{false};
    std::thread other([&] {
        other_locked = reader.try_lock();
        reader.open();
        opened = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(opened);
    reader.unlock();
    other.join();
    EXPECT_FALSE(other_locked);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(reader.is_open());
}

} // namespace
