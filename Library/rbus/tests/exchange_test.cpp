#include <gtest/gtest.h>

#include <chrono>

#include "errors/api_error.h"
#include "exchange_cases.h"
#include "rbus/device_codes.h"
#include "rbus/exchange.h"
#include "rbus/key_exchange.h"
#include "rbus/rbus_codec.h"
#include "reader/loopback_connection.h"
#include "reader/simulated_bus.h"

namespace {

using namespace exchange_testing;
using kv::errors::api_error;
using kv::errors::api_exception;
using kv::rbus::exchange;
using kv::rbus::rbus_message;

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

} // namespace
