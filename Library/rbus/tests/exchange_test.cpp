#include <gtest/gtest.h>

#include <chrono>

#include "communication/serial/serial_connection.h"
#include "errors/api_error.h"
#include "rbus/device_codes.h"
#include "rbus/exchange.h"
#include "rbus/key_exchange.h"
#include "rbus/rbus_codec.h"
#include "reader/loopback_connection.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

using kv::errors::api_error;
using kv::errors::api_exception;
using kv::rbus::exchange;
using kv::rbus::rbus_message;

constexpr std::uint8_t get_info = 2;
constexpr std::uint8_t get_info_ext = 15;
constexpr unsigned short_timeout_ms = 300;

// How an exchange with reader 1 on `line` ended.
api_error failure_on(communication::basic_connection& line, std::uint8_t command,
                     kv::rbus::device_cipher* cipher = nullptr) {
    try {
        exchange(line, cipher, rbus_message(1, command), short_timeout_ms);
    } catch (const api_exception& e) {
        return static_cast<api_error>(e.code().value());
    }
    return api_error::success;
}

// Each reader fault and what an exchange makes of it, on whatever line. Last: "too late", whose
// reply still comes after the exchange gave up.
struct fault_case {
    const char* name;
    void (*arm)(kvsim::reader_faults&);
    api_error expected;
};

const fault_case fault_cases[] = {
    {"no fault", [](kvsim::reader_faults&) {}, api_error::success},
    {"another command's reply first", [](kvsim::reader_faults& f) { f.other_command_first = true; },
     api_error::success},
    {"reply twice", [](kvsim::reader_faults& f) { f.reply_twice = true; }, api_error::success},
    {"silence", [](kvsim::reader_faults& f) { f.silent = true; }, api_error::device_no_respond},
    {"half frame", [](kvsim::reader_faults& f) { f.half_frame = true; }, api_error::message_length_error},
    {"frame CRC", [](kvsim::reader_faults& f) { f.corrupt_frame_crc = true; }, api_error::message_crc_fail},
    {"data CRC", [](kvsim::reader_faults& f) { f.corrupt_data_crc = true; },
     api_error::message_data_crc_fail},
    {"late within the time-out", [](kvsim::reader_faults& f) { f.late_ms = 100; }, api_error::success},
    {"too late", [](kvsim::reader_faults& f) { f.late_ms = short_timeout_ms + 200; },
     api_error::device_no_respond},
};

class ExchangeTest : public ::testing::Test {
protected:
    ExchangeTest() : reader(bus.attach(1)), line(bus) {}

    api_error failure_of(std::uint8_t command, kv::rbus::device_cipher* cipher = nullptr) {
        return failure_on(line, command, cipher);
    }

    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader;
    kvsim::loopback_connection line;
};

TEST_F(ExchangeTest, OpensTheConnectionAndReadsTheReply) {
    auto reply = exchange(line, nullptr, rbus_message(1, get_info_ext), 1000);
    EXPECT_TRUE(line.is_open());
    EXPECT_FALSE(reply.is_error());
    EXPECT_EQ(reply.address(), 1);
    EXPECT_EQ(reply.take_u32(), reader.identity().serial);
    EXPECT_EQ(reply.take_u16(), reader.identity().firmware);
}

TEST_F(ExchangeTest, KeyedCipherStaysInStepAndHidesRepeatedRequests) {
    const auto keyed = kv::rbus::exchange_keys(line, 1);
    ASSERT_EQ(keyed.error, api_error::success);
    auto cipher = keyed.cipher;
    for (int round = 0; round < 3; ++round) {
        auto reply = exchange(line, &cipher, rbus_message(1, get_info), 1500);
        ASSERT_FALSE(reply.is_error());
        EXPECT_EQ(reply.data(), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
    }
    // Same request, same key: the payload-less frames match, but a payload differs.
    auto c1 = keyed.cipher;
    rbus_message with_payload(1, 3);
    with_payload.put_u8(7);
    const auto first = kv::rbus::encode(with_payload, &c1);
    const auto second = kv::rbus::encode(with_payload, &c1);
    EXPECT_NE(first, second);
}

TEST_F(ExchangeTest, EncipheredCommandBeforeKeyingIsRefusedByTheReader) {
    kv::rbus::device_cipher cipher{};
    auto reply = exchange(line, &cipher, rbus_message(1, get_info), short_timeout_ms);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(kv::rbus::reply_error(reply, kv::rbus::error_style::short_code),
              api_error::need_device_initialization);
}

TEST_F(ExchangeTest, ReplyForAnotherCommandIsSkipped) {
    reader.faults().other_command_first = true;
    auto reply = exchange(line, nullptr, rbus_message(1, get_info_ext), short_timeout_ms);
    EXPECT_EQ(reply.command(), get_info_ext);
    EXPECT_EQ(reply.size(), 12u);
}

TEST_F(ExchangeTest, FaultsBecomeTheirErrors) {
    for (const auto& c : fault_cases) {
        reader.faults() = {};
        c.arm(reader.faults());
        EXPECT_EQ(failure_of(get_info_ext), c.expected) << c.name;
    }
}

TEST_F(ExchangeTest, SecondOfTwoRepliesInOneReadDoesNotAnswerTheNextRequest) {
    reader.faults().reply_twice = true;
    EXPECT_EQ(failure_of(get_info_ext), api_error::success);
    reader.faults() = {};
    reader.faults().silent = true;
    EXPECT_EQ(failure_of(get_info_ext), api_error::device_no_respond);
}

TEST_F(ExchangeTest, LateAnswerWithinTheTimeOutArrives) {
    reader.faults().late_ms = 100;
    EXPECT_EQ(failure_of(get_info_ext), api_error::success);
}

TEST_F(ExchangeTest, UnknownCommandIsAnErrorReplyNotAFailure) {
    auto reply = exchange(line, nullptr, rbus_message(1, 31), short_timeout_ms);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(kv::rbus::reply_error(reply, kv::rbus::error_style::short_code), api_error::unknown_command);
}

TEST_F(ExchangeTest, VanishedDeviceClosesTheConnection) {
    line.open();
    line.unplug();
    EXPECT_EQ(failure_of(get_info_ext), api_error::port_disconnected);
    EXPECT_FALSE(line.is_open());
}

TEST_F(ExchangeTest, AbsentAddressIsSilence) {
    try {
        exchange(line, nullptr, rbus_message(3, get_info_ext), short_timeout_ms);
        FAIL() << "an empty address answered";
    } catch (const api_exception& e) {
        EXPECT_EQ(e.code().value(), static_cast<int>(api_error::device_no_respond));
    }
}

TEST_F(ExchangeTest, RawExchangeWaitsOutTheTimeOutAndCopiesWhatFits) {
    const auto frame = kv::rbus::encode(rbus_message(1, get_info_ext), nullptr);
    std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const auto start = std::chrono::steady_clock::now();
    const auto received = kv::rbus::raw_exchange(line, frame.data(), frame.size(), out, sizeof out, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(received, 12u + 4u);
    EXPECT_EQ(out[0], 0x20 | get_info_ext);
    EXPECT_EQ(out[1], 12);
}

// The same exchange over a pseudo-terminal opened as a serial port, where a read takes whatever
// the operating system holds: the frame's own length must end it, and nothing read ahead may
// cost the reply or outlive the exchange.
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
