#include "communication/serial/serial_address.h"
#include "communication/serial/serial_connection.h"
#include "communication/tests/api_error_of.h"
#include "communication/tests/pty_pair.h"
#include "errors/api_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using communication::purge_mode;
using communication::serial_connection;
using communication::serial_settings;
using communication::testing::pty_pair;
using kv::errors::api_error;
using kv::errors::api_exception;
using clock_type = std::chrono::steady_clock;

using communication::testing::api_error_of;

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const api_exception& e) {
        return e.what();
    }
    return "";
}

long long ms_since(clock_type::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

class SerialConnection : public ::testing::Test {
protected:
    pty_pair line;
};

TEST_F(SerialConnection, OpenConfiguresRawEightNOneAtTheSetSpeed) {
    for (const auto& [baud, speed] : {std::pair{9600u, B9600}, std::pair{115200u, B115200}}) {
        serial_connection port(line.slave_path(), {.baud_rate = baud});
        port.open();
        termios tty{};
        ASSERT_EQ(tcgetattr(line.slave_fd(), &tty), 0);
        EXPECT_EQ(cfgetospeed(&tty), speed);
        EXPECT_EQ(cfgetispeed(&tty), speed);
        EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tty.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_NE(tty.c_cflag & CREAD, 0u);
        EXPECT_EQ(tty.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(tty.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tty.c_oflag & OPOST, 0u);
    }
}

TEST_F(SerialConnection, BytesPassUnchangedBothWays) {
    serial_connection port(line.slave_path());
    port.open();
    const std::vector<std::uint8_t> request = {0x0A, 0x0D, 0x00, 0x11, 0x13, 0xFF, 0x03};
    EXPECT_EQ(port.write(request.data(), request.size()), request.size());
    EXPECT_EQ(line.read_master(request.size(), 1s), request);

    line.write_master(request);
    std::vector<std::uint8_t> answer(request.size());
    EXPECT_EQ(port.read(answer.data(), answer.size(), 1000), request.size());
    EXPECT_EQ(answer, request);
}

TEST_F(SerialConnection, OpenTwiceIsNoOpAndClosedPortReopens) {
    serial_connection port(line.slave_path());
    EXPECT_FALSE(port.is_open());
    port.open();
    port.open();
    EXPECT_TRUE(port.is_open());
    port.close();
    port.close();
    EXPECT_FALSE(port.is_open());
    port.open();
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(port.write(&byte, 1), 1u);
    EXPECT_EQ(line.read_master(1, 1s), std::vector<std::uint8_t>{0x42});
}

TEST_F(SerialConnection, SecondOpenerIsRefusedUntilFirstCloses) {
    serial_connection first(line.slave_path());
    serial_connection second(line.slave_path());
    first.open();
    EXPECT_EQ(api_error_of([&] { second.open(); }), api_error::port_busy);
    EXPECT_FALSE(second.is_open());
    first.close();
    second.open();
    EXPECT_TRUE(second.is_open());
}

// Exclusive mode stays on a pseudo-terminal after its descriptor is closed; left set, the next
// opener that is not root is refused as busy.
TEST_F(SerialConnection, CloseClearsExclusiveModeForTheNextOpener) {
    const auto exclusive = [&] {
        int on = -1;
        EXPECT_EQ(::ioctl(line.slave_fd(), TIOCGEXCL, &on), 0);
        return on;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        serial_connection port(line.slave_path());
        port.open();
        EXPECT_EQ(exclusive(), 1);
        port.close();
        EXPECT_EQ(exclusive(), 0);
        int fd = -1;
        EXPECT_NO_THROW(fd = communication::testing::open_raw(line.slave_path()))
            << "a plain opener after close";
        if (fd >= 0)
            ::close(fd);
    }
}

TEST_F(SerialConnection, ExceptionTextNamesUnitLineAndPort) {
    serial_connection first(line.slave_path());
    serial_connection second(line.slave_path());
    first.open();
    const std::string text = message_of([&] { second.open(); });
    const std::regex expected(
        R"(^\[.*communication/serial/serial_connection\.cpp:[0-9]+\] cannot open port ')" +
        line.slave_path() + R"(': access deny or port busy$)");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(SerialConnectionOpen, FailuresMapToTheirErrorsAndLeaveItClosed) {
    char file_template[] = "/tmp/kv-not-a-tty-XXXXXX";
    const int fd = mkstemp(file_template);
    ASSERT_GE(fd, 0);
    ::close(fd);
    pty_pair line;
    struct open_case {
        std::string address;
        serial_settings settings;
        api_error expected;
    };
    const std::vector<open_case> cases = {
        {"/dev/ttyKV-missing", {}, api_error::invalid_port_name},
        {"/tmp/kv-missing-dir/ttyUSB0", {}, api_error::invalid_port_name},
        {"kv-missing-port", {}, api_error::invalid_port_name},
        {file_template, {}, api_error::connection_configuration_fail},
        {"/dev/null", {}, api_error::connection_configuration_fail},
        // A bare name is looked up under /dev.
        {"null", {}, api_error::connection_configuration_fail},
        {line.slave_path(), {.baud_rate = 12345}, api_error::connection_configuration_fail},
    };
    for (const auto& c : cases) {
        serial_connection port(c.address, c.settings);
        EXPECT_EQ(api_error_of([&] { port.open(); }), c.expected) << c.address;
        EXPECT_FALSE(port.is_open()) << c.address;
    }
    std::remove(file_template);
}

TEST(SerialConnectionAddress, BareNameGoesUnderDevPathStaysAsWritten) {
    EXPECT_EQ(communication::serial_device_path("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(communication::serial_device_path("/dev/ttyS3"), "/dev/ttyS3");
    EXPECT_EQ(communication::serial_device_path("serial/by-id/usb-x"), "serial/by-id/usb-x");
}

TEST(SerialConnectionConstruction, EmptyAddressRefusedNameAndKindKept) {
    EXPECT_THROW(serial_connection(""), std::invalid_argument);
    serial_connection port("ttyUSB0");
    EXPECT_EQ(port.name(), "ttyUSB0");
    EXPECT_EQ(port.kind(), 2);
    EXPECT_FALSE(port.is_open());
}

TEST_F(SerialConnection, ReadAndWriteOnClosedConnectionRaiseConnectionClosed) {
    serial_connection port(line.slave_path());
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(api_error_of([&] { port.read(buffer, 4, 100); }), api_error::connection_closed);
    EXPECT_EQ(api_error_of([&] { port.read_available(buffer, 4, 100); }), api_error::connection_closed);
    EXPECT_EQ(api_error_of([&] { port.write(buffer, 4); }), api_error::connection_closed);
    port.open();
    port.close();
    EXPECT_EQ(api_error_of([&] { port.read(buffer, 4, 100); }), api_error::connection_closed);
    EXPECT_EQ(api_error_of([&] { port.read_available(buffer, 4, 100); }), api_error::connection_closed);
    EXPECT_EQ(api_error_of([&] { port.write(buffer, 4); }), api_error::connection_closed);
    EXPECT_NE(message_of([&] { port.write(buffer, 4); }).find("' write operation fail: connection closed"),
              std::string::npos);
}

TEST_F(SerialConnection, NullBufferRefusedZeroCountsTouchNothing) {
    serial_connection port(line.slave_path());
    port.open();
    EXPECT_THROW(port.read(nullptr, 4, 100), std::invalid_argument);
    EXPECT_THROW(port.read_available(nullptr, 4, 100), std::invalid_argument);
    EXPECT_THROW(port.write(nullptr, 4), std::invalid_argument);
    line.write_master({0x55});
    std::uint8_t byte = 0;
    EXPECT_EQ(port.read(&byte, 0, 100), 0u);
    EXPECT_EQ(port.read_available(&byte, 0, 100), 0u);
    EXPECT_EQ(port.write(&byte, 0), 0u);
    // The waiting byte was left where it was.
    EXPECT_EQ(port.read(&byte, 1, 1000), 1u);
    EXPECT_EQ(byte, 0x55);
}

TEST_F(SerialConnection, ReadReturnsAtOnceWhenMaximumArrivedAndKeepsTheRest) {
    // A long gap rule, so a read that waited for it instead of returning would show.
    serial_connection port(line.slave_path(), {.read_interval_ms = 1000});
    port.open();
    line.write_master({1, 2, 3, 4, 5, 6});
    std::this_thread::sleep_for(20ms);
    std::uint8_t buffer[4] = {};
    const auto start = clock_type::now();
    EXPECT_EQ(port.read(buffer, 4, 5000), 4u);
    EXPECT_LT(ms_since(start), 500);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(port.read(buffer, 4, 5000), 2u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[1], 6);
}

TEST_F(SerialConnection, SilentLineGivesZeroAtTotalTimeOutOrTimedOutForShorterCallerWait) {
    serial_connection port(line.slave_path());
    port.open();
    std::uint8_t buffer[8] = {};
    auto start = clock_type::now();
    EXPECT_EQ(port.read(buffer, sizeof buffer, 3000), 0u);
    EXPECT_GE(ms_since(start), 1500);
    EXPECT_LT(ms_since(start), 2900);

    start = clock_type::now();
    EXPECT_EQ(api_error_of([&] { port.read(buffer, sizeof buffer, 200); }), api_error::operation_timed_out);
    EXPECT_GE(ms_since(start), 200);
    EXPECT_LT(ms_since(start), 1400);
    EXPECT_TRUE(port.is_open());
}

TEST_F(SerialConnection, BytesInHandWhenCallerWaitEndsAreDeliveredNotDropped) {
    serial_connection port(line.slave_path(), {.read_interval_ms = 0, .read_total_ms = 0});
    port.open();
    line.write_master({0xA1, 0xA2});
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(port.read(buffer, sizeof buffer, 200), 2u);
    EXPECT_EQ(buffer[1], 0xA2);
}

// Writes the groups of bytes with the given pauses before each, from another thread.
class trickle {
public:
    trickle(pty_pair& line,
            std::vector<std::pair<std::chrono::milliseconds, std::vector<std::uint8_t>>> steps)
        : thread_([&line, steps = std::move(steps)] {
              for (const auto& [pause, bytes] : steps) {
                  std::this_thread::sleep_for(pause);
                  line.write_master(bytes);
              }
          }) {}
    ~trickle() { thread_.join(); }

private:
    std::thread thread_;
};

TEST_F(SerialConnection, ConcurrencyGapAfterBytesEndsTheRead) {
    serial_connection port(line.slave_path(), {.read_interval_ms = 300});
    port.open();
    std::uint8_t buffer[16] = {};
    {
        // Bytes 20 ms apart belong to one read; the 1200 ms pause ends it.
        trickle writer(line, {{0ms, {1}}, {20ms, {2}}, {20ms, {3}}, {1200ms, {4, 5}}});
        const auto start = clock_type::now();
        EXPECT_EQ(port.read(buffer, sizeof buffer, 5000), 3u);
        EXPECT_LT(ms_since(start), 1000);
        EXPECT_EQ(buffer[2], 3);
        EXPECT_EQ(port.read(buffer, sizeof buffer, 5000), 2u);
        EXPECT_EQ(buffer[0], 4);
    }
}

TEST_F(SerialConnection, ConcurrencyTotalTimeOutEndsAReadThatKeepsReceiving) {
    serial_connection port(line.slave_path(), {.read_interval_ms = 200, .read_total_ms = 300});
    port.open();
    std::vector<std::pair<std::chrono::milliseconds, std::vector<std::uint8_t>>> steps;
    for (int i = 0; i < 20; ++i)
        steps.push_back({40ms, {static_cast<std::uint8_t>(i)}});
    trickle writer(line, steps);
    std::uint8_t buffer[64] = {};
    const auto start = clock_type::now();
    const auto count = port.read(buffer, sizeof buffer, 5000);
    EXPECT_GE(ms_since(start), 300);
    // Without the total rule the read would run on until the last byte, 800 ms in.
    EXPECT_LT(ms_since(start), 750);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 20u);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(SerialConnection, ReadAvailableHandsOverWhatIsThereWithoutWaitingForTheGap) {
    // A long gap rule, so a read that waited for it instead of returning would show. Only the
    // caller's wait bounds the reads: the port's own 1.5 s total would race the second write.
    serial_connection port(line.slave_path(), {.read_interval_ms = 1000, .read_total_ms = 0});
    port.open();
    std::uint8_t buffer[16] = {};
    {
        // Waits for the first bytes, then takes all that came with them and no more.
        trickle writer(line, {{100ms, {1, 2, 3, 4, 5, 6}}, {1500ms, {7}}});
        const auto start = clock_type::now();
        EXPECT_EQ(port.read_available(buffer, sizeof buffer, 5000), 6u);
        EXPECT_GE(ms_since(start), 90);
        EXPECT_LT(ms_since(start), 900);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 6),
                  (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(port.read_available(buffer, sizeof buffer, 5000), 1u);
        EXPECT_EQ(buffer[0], 7);
    }
    // Bounded by the buffer: the rest stays for the next read.
    line.write_master({8, 9, 10});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(port.read_available(buffer, 2, 5000), 2u);
    EXPECT_EQ(buffer[1], 9);
    EXPECT_EQ(port.read_available(buffer, sizeof buffer, 5000), 1u);
    EXPECT_EQ(buffer[0], 10);
}

TEST_F(SerialConnection, ReadAvailableOnASilentLineEndsAsReadDoes) {
    const struct {
        const char* name;
        serial_settings settings;
        unsigned caller_ms;
        api_error expected;
        long long at_least_ms, below_ms;
    } cases[] = {
        {"total time-out first: nothing, no failure", {}, 3000, api_error::success, 1500, 2900},
        {"caller's wait first", {}, 200, api_error::operation_timed_out, 200, 1400},
        {"no total time-out", {.read_total_ms = 0}, 300, api_error::operation_timed_out, 300, 1400},
    };
    for (const auto& c : cases) {
        serial_connection port(line.slave_path(), c.settings);
        port.open();
        std::uint8_t buffer[8] = {};
        const auto start = clock_type::now();
        std::size_t got = 99;
        api_error outcome = api_error::success;
        try {
            got = port.read_available(buffer, sizeof buffer, c.caller_ms);
        } catch (const api_exception& e) {
            outcome = static_cast<api_error>(e.code().value());
            got = 0;
        }
        EXPECT_EQ(outcome, c.expected) << c.name;
        EXPECT_EQ(got, 0u) << c.name;
        EXPECT_GE(ms_since(start), c.at_least_ms) << c.name;
        EXPECT_LT(ms_since(start), c.below_ms) << c.name;
        EXPECT_TRUE(port.is_open()) << c.name;
    }
}

// The exchanges read until their own deadline: a read's time-out hands over what came, nothing
// included, while a line that fails still fails.
TEST_F(SerialConnection, ReadArrivedTakesATimeOutAsWhatCameAndPassesFailuresOn) {
    serial_connection port(line.slave_path(), {.read_interval_ms = 1000, .read_total_ms = 0});
    port.open();
    std::uint8_t buffer[8] = {};
    // Half a frame, then silence: the bytes come at once, the silence as 0 at the caller's wait.
    line.write_master({0x0F, 12, 1});
    auto start = clock_type::now();
    EXPECT_EQ(port.read_arrived(buffer, sizeof buffer, 300), 3u);
    EXPECT_LT(ms_since(start), 250);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 3), (std::vector<std::uint8_t>{0x0F, 12, 1}));
    start = clock_type::now();
    EXPECT_EQ(port.read_arrived(buffer, sizeof buffer, 300), 0u);
    EXPECT_GE(ms_since(start), 300);
    EXPECT_LT(ms_since(start), 1400);

    line.close_master();
    EXPECT_EQ(api_error_of([&] { port.read_arrived(buffer, sizeof buffer, 300); }),
              api_error::port_disconnected);
    port.close();
    EXPECT_EQ(api_error_of([&] { port.read_arrived(buffer, sizeof buffer, 300); }),
              api_error::connection_closed);
}

TEST_F(SerialConnection, VanishedDeviceGivesPortDisconnectedAndStaysOpen) {
    serial_connection port(line.slave_path());
    port.open();
    line.close_master();
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(api_error_of([&] { port.read(buffer, 4, 1000); }), api_error::port_disconnected);
    EXPECT_EQ(api_error_of([&] { port.read_available(buffer, 4, 1000); }), api_error::port_disconnected);
    EXPECT_EQ(api_error_of([&] { port.write(buffer, 4); }), api_error::port_disconnected);
    EXPECT_NE(message_of([&] { port.read(buffer, 4, 1000); }).find("' read operation not completed"),
              std::string::npos);
    EXPECT_TRUE(port.is_open());
    port.close();
}

TEST_F(SerialConnection, WriteIntoAStalledLineTimesOutOrEndsAtTheTotal) {
    const std::vector<std::uint8_t> big(1 << 20, 0x5A);
    {
        serial_connection port(line.slave_path());
        port.open();
        const auto start = clock_type::now();
        EXPECT_EQ(api_error_of([&] { port.write(big.data(), big.size()); }), api_error::operation_timed_out);
        EXPECT_GE(ms_since(start), 500);
    }
    pty_pair other;
    serial_connection port(other.slave_path(), {.write_total_ms = 200});
    port.open();
    const auto written = port.write(big.data(), big.size());
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
}

TEST_F(SerialConnection, PurgeDiscardsInputOnlyForItsModes) {
    serial_connection port(line.slave_path());
    port.open();
    struct purge_case {
        purge_mode which;
        bool input_discarded;
    };
    for (const auto& c :
         {purge_case{purge_mode::input, true}, purge_case{purge_mode::both, true},
          purge_case{purge_mode::output, false}, purge_case{static_cast<purge_mode>(3), false},
          purge_case{static_cast<purge_mode>(-1), false}}) {
        line.write_master({0x77});
        std::this_thread::sleep_for(30ms);
        port.purge(c.which);
        std::uint8_t byte = 0;
        if (c.input_discarded) {
            EXPECT_EQ(api_error_of([&] { port.read(&byte, 1, 100); }), api_error::operation_timed_out)
                << static_cast<int>(c.which);
        } else {
            EXPECT_EQ(port.read(&byte, 1, 1000), 1u) << static_cast<int>(c.which);
            EXPECT_EQ(byte, 0x77);
        }
    }
}

TEST_F(SerialConnection, ConcurrencyLockIsRecursiveAndKeepsOtherThreadsOut) {
    serial_connection port(line.slave_path());
    port.lock();
    port.lock();
    port.open(); // takes the lock again on the same thread
    std::atomic<bool> other_got_lock{false};
    std::atomic<bool> other_opened_or_closed{false};
    std::thread other([&] {
        other_got_lock = port.try_lock();
        port.close(); // waits for the lock
        other_opened_or_closed = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(other_opened_or_closed);
    EXPECT_TRUE(port.is_open());
    port.unlock();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(other_opened_or_closed);
    port.unlock();
    other.join();
    EXPECT_FALSE(other_got_lock);
    EXPECT_TRUE(other_opened_or_closed);
    EXPECT_FALSE(port.is_open());
}

} // namespace
