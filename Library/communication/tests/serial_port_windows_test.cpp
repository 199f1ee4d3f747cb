// The Windows serial backend on a real COM port: under Wine, a port of the prefix linked to a
// pseudo-terminal on which kvsim_line serves a simulated reader at bus address 1.
#include "communication/serial/serial_address.h"
#include "communication/serial/serial_connection.h"
#include "communication/tests/api_error_of.h"
#include "errors/api_error.h"
#include "rbus/exchange.h"
#include "rbus/key_exchange.h"
#include "rbus/rbus_codec.h"
#include "reader/reader_identity.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using communication::purge_mode;
using communication::serial_connection;
using communication::serial_settings;
using communication::testing::api_error_of;
using kv::errors::api_error;
using kv::errors::api_exception;
using kv::rbus::rbus_message;
using clock_type = std::chrono::steady_clock;

// Command codes for rbus_message. The tests read a get_info_ext reply as a 32-bit serial followed
// by a 16-bit firmware. They expect an enciphered get_info reply to carry the three data bytes
// 0x11 0x22 0x33.
constexpr std::uint8_t get_info = 2;
constexpr std::uint8_t get_info_ext = 15;
// kvsim_line numbers its readers' serials from the default one by bus address.
constexpr std::uint32_t reader_serial = kvsim::reader_identity{}.serial + 1;

// Wine keeps sharing modes for regular files only: a second opener of a COM port is let in.
bool running_under_wine() {
    // ntdll.dll is loaded in every Windows process, so GetModuleHandleW finds it without loading
    // anything. Wine is recognised by ntdll exporting wine_get_version. A null module or a missing
    // export both count as a real Windows host.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whole milliseconds since start on the steady clock, truncated by duration_cast. The steady clock
// keeps the timing bounds below unaffected by wall-clock changes.
long long ms_since(clock_type::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

// Fixture for the tests that need the live line. Each test builds its own serial_connection on
// com, so no port state carries over between tests.
class WindowsSerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset or empty KV_TEST_COM skips the test instead of failing it. The suite therefore
        // still passes where no simulated line is served.
        const char* name = std::getenv("KV_TEST_COM");
        if (name == nullptr || *name == '\0')
            GTEST_SKIP() << "KV_TEST_COM names no COM port with kvsim_line behind it; the Wine test "
                            "wrapper sets it when it serves a simulated line";
        com = name;
    }

    // Sends get_info_ext to reader 1 and gives back whatever one read() brings.
    std::vector<std::uint8_t> ask_and_read(serial_connection& port, unsigned caller_ms) {
        // A null cipher pointer sends the request in the clear, matching the plain exchanges with
        // reader 1.
        const auto request = kv::rbus::encode(rbus_message(1, get_info_ext), nullptr);
        // The check is EXPECT rather than ASSERT because gtest's ASSERT needs a void function. A
        // short write is recorded as a failure and the read still runs.
        EXPECT_EQ(port.write(request.data(), request.size()), request.size());
        // The buffer is cut back to the count that read() returns. An early end then shows up as a
        // short frame, and decode sees only the bytes actually received.
        std::vector<std::uint8_t> answer(64);
        answer.resize(port.read(answer.data(), answer.size(), caller_ms));
        return answer;
    }

    // Checks that the frame decodes as a get_info_ext reply from address 1. Returns its first
    // 32-bit field, which the tests compare with reader_serial.
    static std::uint32_t serial_in(std::vector<std::uint8_t> frame) {
        auto reply = kv::rbus::decode(frame.data(), frame.size(), nullptr);
        EXPECT_EQ(reply.command(), get_info_ext);
        EXPECT_EQ(reply.address(), 1);
        return reply.take_u32();
    }

    std::string com;
};

TEST(WindowsSerialAddress, BareNameGoesIntoTheDeviceNamespacePathStaysAsWritten) {
    EXPECT_EQ(communication::serial_device_path("COM3"), R"(\\.\COM3)");
    EXPECT_EQ(communication::serial_device_path("com10"), R"(\\.\com10)");
    EXPECT_EQ(communication::serial_device_path(R"(\\.\COM3)"), R"(\\.\COM3)");
    EXPECT_EQ(communication::serial_device_path(R"(\\?\ftdibus#vid_0403)"), R"(\\?\ftdibus#vid_0403)");
}

TEST_F(WindowsSerialPort, ExchangesWithTheReaderPlainAndEnciphered) {
    // The connection is never opened here. exchange brings it up on its own, which is why is_open
    // is checked only after the first exchange.
    serial_connection port(com);
    auto reply = kv::rbus::exchange(port, nullptr, rbus_message(1, get_info_ext), 2000);
    EXPECT_TRUE(port.is_open());
    EXPECT_FALSE(reply.is_error());
    EXPECT_EQ(reply.address(), 1);
    // take_u32 and then take_u16 read the reply's fields in order, serial first and then firmware.
    EXPECT_EQ(reply.take_u32(), reader_serial);
    EXPECT_EQ(reply.take_u16(), kvsim::reader_identity{}.firmware);

    // Several frames each way, the cipher in step on both sides.
    const auto keyed = kv::rbus::exchange_keys(port, 1);
    ASSERT_EQ(keyed.error, api_error::success);
    auto cipher = keyed.cipher;
    for (int round = 0; round < 3; ++round) {
        auto info = kv::rbus::exchange(port, &cipher, rbus_message(1, get_info), 2000);
        ASSERT_FALSE(info.is_error()) << round;
        EXPECT_EQ(info.data(), (std::vector<std::uint8_t>{0x11, 0x22, 0x33})) << round;
    }

    // Nobody at address 3: the exchange's waits end in silence, the port stays usable.
    EXPECT_EQ(api_error_of([&] { kv::rbus::exchange(port, nullptr, rbus_message(3, get_info_ext), 300); }),
              api_error::device_no_respond);
    EXPECT_TRUE(port.is_open());
    // A full exchange with reader 1 right after the silent one shows the unanswered request left
    // nothing that spoils the next reply.
    EXPECT_EQ(kv::rbus::exchange(port, nullptr, rbus_message(1, get_info_ext), 2000).take_u32(),
              reader_serial);
}

// One read must return exactly frame_length(12) bytes. It ends on the gap after the reply, not on
// the 64-byte buffer or the 5000 ms caller's wait.
TEST_F(WindowsSerialPort, ReadEndsWithTheReplyAfterTheGap) {
    // Both address forms open the same port.
    for (const auto& address : {com, R"(\\.\)" + com}) {
        serial_connection port(address);
        port.open();
        const auto answer = ask_and_read(port, 5000);
        ASSERT_EQ(answer.size(), kv::rbus::frame_length(12)) << address;
        EXPECT_EQ(serial_in(answer), reader_serial) << address;
    }
}

TEST(WindowsSerialOpen, MissingPortIsAnInvalidName) {
    // A missing port in bare or prefixed form, or a device name that is no port, gives
    // invalid_port_name. The connection is left closed.
    for (const char* address : {"COM250", R"(\\.\COM250)", R"(\\.\KVNOSUCHPORT)"}) {
        serial_connection missing(address);
        EXPECT_EQ(api_error_of([&] { missing.open(); }), api_error::invalid_port_name) << address;
        EXPECT_FALSE(missing.is_open()) << address;
    }
}

// What opens but is no serial port is refused while the port is set up, and left closed.
TEST(WindowsSerialOpen, WhatIsNoSerialPortIsAConfigurationFailure) {
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    // With 0 as its unique value, GetTempFileNameW creates an empty file under a generated name,
    // so there is a real regular file to open. It is deleted after the loop.
    ASSERT_NE(::GetTempFileNameW(folder, L"kvs", 0, file), 0u);
    // Three UTF-8 bytes per UTF-16 unit is enough for any BMP path. The -1 length also converts
    // the terminating NUL.
    char file_utf8[MAX_PATH * 3] = {};
    ASSERT_GT(::WideCharToMultiByte(CP_UTF8, 0, file, -1, file_utf8, sizeof file_utf8, nullptr, nullptr), 0);
    // Both the NUL device and a plain file open through the Windows API but are not serial ports.
    // They must fail at configuration with connection_configuration_fail.
    for (const auto& address : {std::string(R"(\\.\NUL)"), std::string(file_utf8)}) {
        serial_connection port(address);
        EXPECT_EQ(api_error_of([&] { port.open(); }), api_error::connection_configuration_fail) << address;
        EXPECT_FALSE(port.is_open()) << address;
    }
    ::DeleteFileW(file);
}

TEST_F(WindowsSerialPort, SecondOpenerIsRefusedUntilFirstCloses) {
    if (running_under_wine())
        GTEST_SKIP()
            << "Wine lets a second opener share a COM port: it keeps sharing modes for regular files only";
    serial_connection first(com);
    serial_connection second(com);
    first.open();
    // While first holds the port, second.open() gives port_busy and second stays closed. The same
    // object opens once first is closed, so a refused open leaves it reusable.
    EXPECT_EQ(api_error_of([&] { second.open(); }), api_error::port_busy);
    EXPECT_FALSE(second.is_open());
    first.close();
    second.open();
    EXPECT_TRUE(second.is_open());
}

TEST_F(WindowsSerialPort, OpenTwiceIsNoOpAndClosedPortReopens) {
    serial_connection port(com);
    // A second open on an open connection and a second close on a closed one raise nothing. The
    // reopened port still carries a full exchange.
    port.open();
    port.open();
    EXPECT_TRUE(port.is_open());
    port.close();
    port.close();
    EXPECT_FALSE(port.is_open());
    port.open();
    EXPECT_EQ(serial_in(ask_and_read(port, 5000)), reader_serial);
}

TEST_F(WindowsSerialPort, SilentLineEndsAtTheTotalTimeOutOrTheCallersShorterWait) {
    // Each case gives the read call to use, the settings, the caller's wait, the expected error
    // and a window in ms the call must end within. With default settings a 3000 ms wait ends on
    // the total time-out with success and no bytes. A 200 ms wait ends first with
    // operation_timed_out. With read_total_ms = 0 only the caller's 300 ms bounds read_available.
    const struct {
        const char* name;
        bool available; // read_available instead of read
        serial_settings settings;
        unsigned caller_ms;
        api_error expected;
        long long at_least_ms, below_ms;
    } cases[] = {
        {"read, total time-out first: nothing, no failure", false, {}, 3000, api_error::success, 1400, 2900},
        {"read, caller's wait first", false, {}, 200, api_error::operation_timed_out, 190, 1400},
        {"available, total time-out first", true, {}, 3000, api_error::success, 1400, 2900},
        {"available, caller's wait first", true, {}, 200, api_error::operation_timed_out, 190, 1400},
        {"available, no total time-out",
         true,
         {.read_total_ms = 0},
         300,
         api_error::operation_timed_out,
         290,
         1400},
    };
    for (const auto& c : cases) {
        serial_connection port(com, c.settings);
        port.open();
        std::uint8_t buffer[8] = {};
        // It starts at 99, not 0, so the zero-byte check passes only when the call really returns
        // 0 or throws.
        std::size_t got = 99;
        api_error outcome = api_error::success;
        const auto start = clock_type::now();
        try {
            got = c.available ? port.read_available(buffer, sizeof buffer, c.caller_ms)
                              : port.read(buffer, sizeof buffer, c.caller_ms);
        } catch (const api_exception& e) {
            // The exception's error code value is the api_error itself and is cast back for
            // comparison with the case.
            outcome = static_cast<api_error>(e.code().value());
            got = 0;
        }
        const auto took = ms_since(start);
        EXPECT_EQ(outcome, c.expected) << c.name;
        EXPECT_EQ(got, 0u) << c.name;
        // The window is checked on both sides. For the 200 ms wait the call must take at least 190
        // ms and under 1400 ms, so ending too early or too late both fail.
        EXPECT_GE(took, c.at_least_ms) << c.name;
        EXPECT_LT(took, c.below_ms) << c.name;
        // The read given up on was cancelled cleanly: the next request gets its whole reply.
        EXPECT_TRUE(port.is_open()) << c.name;
        EXPECT_EQ(serial_in(ask_and_read(port, 5000)), reader_serial) << c.name;
    }
}

TEST_F(WindowsSerialPort, ReadAvailableTakesWhatHasArrivedAndLeavesTheRest) {
    // A gap rule far longer than the reply, so a read that waited for it would show.
    serial_connection port(com, {.read_interval_ms = 1000});
    port.open();
    const auto request = kv::rbus::encode(rbus_message(1, get_info_ext), nullptr);
    const std::size_t reply_length = kv::rbus::frame_length(12);
    ASSERT_EQ(port.write(request.data(), request.size()), request.size());
    // The 300 ms pause lets the whole reply arrive before the first read_available, so bytes are
    // already waiting.
    std::this_thread::sleep_for(300ms);
    std::vector<std::uint8_t> reply(reply_length);
    const auto start = clock_type::now();
    // Bounded by the buffer: the rest stays for the next call.
    ASSERT_EQ(port.read_available(reply.data(), 5, 5000), 5u);
    std::size_t received = 5;
    // Each later call must bring at least one byte until all frame_length(12) bytes are in.
    while (received < reply_length) {
        const auto got = port.read_available(reply.data() + received, reply_length - received, 5000);
        ASSERT_GT(got, 0u);
        received += got;
    }
    // The 900 ms bound is below the 1000 ms gap rule, so any call that waited for the gap would
    // break it.
    EXPECT_LT(ms_since(start), 900);
    EXPECT_EQ(serial_in(reply), reader_serial);
}

TEST_F(WindowsSerialPort, ReadAndWriteOnClosedConnectionRaiseConnectionClosed) {
    serial_connection port(com);
    std::uint8_t buffer[4] = {};
    // The calls are wrapped in std::function so the same three are checked on a never-opened
    // connection and on one opened and then closed.
    const std::vector<std::function<void()>> calls = {
        [&] { port.read(buffer, 4, 100); },
        [&] { port.read_available(buffer, 4, 100); },
        [&] { port.write(buffer, 4); },
    };
    // The index n in the failure message names which call broke.
    for (std::size_t n = 0; n < calls.size(); ++n)
        EXPECT_EQ(api_error_of(calls[n]), api_error::connection_closed) << n;
    port.open();
    port.close();
    for (std::size_t n = 0; n < calls.size(); ++n)
        EXPECT_EQ(api_error_of(calls[n]), api_error::connection_closed) << n;
}

TEST_F(WindowsSerialPort, ZeroMaximumTakesNothingNullBufferRefused) {
    serial_connection port(com);
    port.open();
    // A null buffer with a nonzero length throws std::invalid_argument, not an api_exception, even
    // on an open port.
    EXPECT_THROW(port.read(nullptr, 4, 100), std::invalid_argument);
    EXPECT_THROW(port.write(nullptr, 4), std::invalid_argument);
    const auto request = kv::rbus::encode(rbus_message(1, get_info_ext), nullptr);
    ASSERT_EQ(port.write(request.data(), request.size()), request.size());
    // The 200 ms pause puts the reply in the driver before the zero-length calls run.
    std::this_thread::sleep_for(200ms);
    std::uint8_t byte = 0;
    // A zero maximum returns 0 from read, read_available and write alike, and the read takes none
    // of the waiting bytes.
    EXPECT_EQ(port.read(&byte, 0, 100), 0u);
    EXPECT_EQ(port.read_available(&byte, 0, 100), 0u);
    EXPECT_EQ(port.write(&byte, 0), 0u);
    // The reply waiting in the driver was left where it was.
    std::vector<std::uint8_t> answer(64);
    answer.resize(port.read(answer.data(), answer.size(), 5000));
    EXPECT_EQ(serial_in(answer), reader_serial);
}

TEST_F(WindowsSerialPort, PurgeDiscardsAWaitingReplyOnlyForItsInputModes) {
    serial_connection port(com);
    port.open();
    const struct {
        purge_mode which;
        bool input_discarded;
    } cases[] = {
        {purge_mode::input, true},
        {purge_mode::both, true},
        {purge_mode::output, false},
        {static_cast<purge_mode>(3), false},
    };
    const auto request = kv::rbus::encode(rbus_message(1, get_info_ext), nullptr);
    // Each case writes a request, waits 300 ms for the reply, purges, and then expects either
    // silence or the whole reply.
    for (const auto& c : cases) {
        ASSERT_EQ(port.write(request.data(), request.size()), request.size());
        std::this_thread::sleep_for(300ms);
        port.purge(c.which);
        std::vector<std::uint8_t> answer(64);
        // input and both must discard the reply, so a 300 ms read times out. output and the raw
        // value 3 must leave it to be read in full.
        if (c.input_discarded) {
            EXPECT_EQ(api_error_of([&] { port.read(answer.data(), answer.size(), 300); }),
                      api_error::operation_timed_out)
                << static_cast<int>(c.which);
        } else {
            answer.resize(port.read(answer.data(), answer.size(), 5000));
            EXPECT_EQ(serial_in(answer), reader_serial) << static_cast<int>(c.which);
        }
    }
}

} // namespace
