#include <gtest/gtest.h>

#include <chrono>

#include "communication/serial/serial_connection.h"
#include "exchange_cases.h"
#include "rbus/exchange.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

using namespace exchange_testing;
using kv::rbus::exchange;
using kv::rbus::rbus_message;

// The loopback suite's exchange over a pseudo-terminal opened as a serial port, where a read
// takes whatever the operating system holds: the frame's own length must end it, and nothing
// read ahead may cost the reply or outlive the exchange.
class SerialLineExchangeTest : public ::testing::Test {
protected:
    SerialLineExchangeTest() : reader(bus.attach(1)), line(bus), port(line.path(), long_gap()) {}

    // A gap rule far longer than an exchange, so one that waited for the line to fall silent
    // would show.
    static communication::serial_settings long_gap() {
        communication::serial_settings settings;
        settings.read_interval_ms = 1000;
        return settings;
    }

    void set_faults(void (*arm)(kvsim::reader_faults&)) {
        const auto hold = bus.hold();
        reader.faults() = {};
        arm(reader.faults());
    }

    api_error failure_of(std::uint8_t command) { return failure_on(port, command); }

    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader;
    kvsim::pty_reader line;
    communication::serial_connection port;
};

TEST_F(SerialLineExchangeTest, EndsWithTheReplyFramesLastByte) {
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        auto reply = exchange(port, nullptr, rbus_message(1, get_info_ext), 5000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << round;
        EXPECT_EQ(reply.command(), get_info_ext);
        EXPECT_EQ(reply.take_u32(), reader.identity().serial);
    }
}

TEST_F(SerialLineExchangeTest, FaultsBecomeTheirErrors) {
    for (const auto& c : fault_cases) {
        set_faults(c.arm);
        EXPECT_EQ(failure_of(get_info_ext), c.expected) << c.name;
    }
}

TEST_F(SerialLineExchangeTest, SecondOfTwoRepliesDoesNotAnswerTheNextRequest) {
    set_faults([](kvsim::reader_faults& f) { f.reply_twice = true; });
    EXPECT_EQ(failure_of(get_info_ext), api_error::success);
    set_faults([](kvsim::reader_faults& f) { f.silent = true; });
    EXPECT_EQ(failure_of(get_info_ext), api_error::device_no_respond);
}

} // namespace
