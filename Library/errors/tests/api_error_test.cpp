#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>

#include "errors/api_error.h"
#include "errors/to_result.h"

namespace {

using namespace kv::errors;

TEST(ApiError, Messages) {
    const struct {
        std::uint32_t value;
        const char* message;
    } cases[] = {
        {0, "success"},
        {5, "oreation fail"},
        {7, "port physically disconnected"},
        {11, "message lenght are too small or big"},
        {21, "number of a d evice settings bloc is out of range"},
        {22, "no card in PCD field"},
        {28, "no card in PCD field"},
        {30, "unknown error"},
        {32, "unknown error"},
        {34, "unknown error"},
        {40, "fingerprint unfound"},
        {41, "unknown error"},
        {0xFFFFFFFF, "unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api_error_category().message(static_cast<int>(c.value)), c.message) << c.value;
    EXPECT_STREQ(api_error_category().name(), "api_error");
    EXPECT_STREQ(api_error_kind_category().name(), "api_error_kind");
}

TEST(ApiError, KindsAsDefaultConditions) {
    const auto kind_of = [](std::uint32_t value) {
        return api_error_category().default_error_condition(static_cast<int>(value));
    };
    EXPECT_EQ(kind_of(3), api_error_kind::logical);
    EXPECT_EQ(kind_of(8), api_error_kind::logical);
    EXPECT_EQ(kind_of(9), api_error_kind::device_interaction);
    EXPECT_EQ(kind_of(40), api_error_kind::device_interaction);
    EXPECT_EQ(kind_of(35), api_error_kind::argument);
    for (std::uint32_t plain : {0u, 1u, 30u, 34u, 41u}) {
        EXPECT_EQ(&kind_of(plain).category(), &api_error_category()) << plain;
        EXPECT_EQ(kind_of(plain).value(), static_cast<int>(plain));
    }
    // An error code compares equal to its kind through the default condition.
    EXPECT_TRUE(make_error_code(api_error::port_busy) == api_error_kind::logical);
    EXPECT_FALSE(make_error_code(api_error::port_busy) == api_error_kind::communication);
}

TEST(ApiError, KindMessages) {
    const auto& kinds = api_error_kind_category();
    EXPECT_EQ(kinds.message(1), "communication error");
    EXPECT_EQ(kinds.message(2), "device interaction error");
    EXPECT_EQ(kinds.message(3), "logical error");
    EXPECT_EQ(kinds.message(4), "argument error");
    EXPECT_EQ(kinds.message(0), "unknown error kind");
    EXPECT_EQ(kinds.message(5), "unknown error kind");
    EXPECT_EQ(kinds.message(-1), "unknown error kind");
}

TEST(ApiException, WhatAndCode) {
    const api_exception bare(api_error::port_disconnected);
    EXPECT_STREQ(bare.what(), "port physically disconnected");
    EXPECT_EQ(bare.code(), make_error_code(api_error::port_disconnected));

    const api_exception with_text(api_error::operation_timed_out, "'COM3' read operation fail");
    EXPECT_STREQ(with_text.what(), "'COM3' read operation fail: operation timed out");
    EXPECT_STREQ(api_exception(api_error::fail, "").what(), "fail");

    const std::exception& base = with_text;
    EXPECT_NE(std::string(base.what()).find("timed out"), std::string::npos);
}

TEST(FormatMessage, PrefixAndArgument) {
    EXPECT_EQ(format_message("communication/serial/serial_connection.cpp", 42, "cannot open port '%s'",
                             "/dev/ttyS0"),
              "[communication/serial/serial_connection.cpp:42] cannot open port '/dev/ttyS0'");
    EXPECT_EQ(format_message(nullptr, 7, "'%s' read operation fail", "x"), "'x' read operation fail");
    EXPECT_EQ(format_message("f", 1, "no argument", ""), "[f:1] no argument");
}

TEST(ToResult, Table) {
    const struct {
        std::uint32_t value;
        KV_RESULT result;
    } cases[] = {
        {0, KV_SUCCESS},
        {1, KV_FAIL},
        {2, KV_OPEN_CONNECTION_ERROR},
        {3, KV_OPEN_CONNECTION_ERROR},
        {4, KV_OPEN_CONNECTION_ERROR},
        {5, KV_COMMUNICATION_ERROR},
        {6, KV_DEVICE_NOT_RESPONDING},
        {7, KV_DEVICE_DISCONNECTED},
        {8, KV_CONNECTION_CLOSED},
        {9, KV_FAIL},
        {10, KV_DEVICE_NOT_RESPONDING},
        {11, KV_COMMUNICATION_ERROR},
        {12, KV_COMMUNICATION_ERROR},
        {13, KV_COMMUNICATION_ERROR},
        {14, KV_NEED_INITIALIZATION},
        {15, KV_UNKNOWN_COMMAND},
        {16, KV_FAIL},
        {17, KV_FAIL},
        {18, KV_DEVICE_IN_BOOT},
        {19, KV_INVALID_PIN},
        {20, KV_COMMAND_TIMEOUT},
        {21, KV_FAIL},
        {22, KV_NO_CARD},
        {23, KV_WRONG_PROFILE},
        {24, KV_UNKNOWN_CARD},
        {25, KV_FAIL},
        {26, KV_CARD_AUTH_ERROR},
        {27, KV_CARD_AUTH_DENIED},
        {28, KV_NO_CARD},
        {29, KV_INCOMPATIBLE_CARD},
        {30, KV_FAIL},
        {33, KV_FAIL},
        {34, KV_FIRMWARE_MISMATCH},
        {35, KV_FAIL},
        {37, KV_FAIL},
        {38, KV_INVALID_DEVICE_ADDRESS},
        {39, KV_ADDRESS_TYPE_MISMATCH},
        {40, KV_FINGERPRINT_NOT_FOUND},
        {41, KV_FAIL},
        {0xFFFFFFFF, KV_FAIL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_result(c.value), c.result) << c.value;
    // The category is not looked at, only the value.
    EXPECT_EQ(to_result(std::error_code(7, std::generic_category())), KV_DEVICE_DISCONNECTED);
}

TEST(FailureLosesKey, LineAndFrameFailuresOnly) {
    // fail, then operation_fail through message_data_crc_fail; every other value keeps the key.
    const std::set<std::uint32_t> losing = {1, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (std::uint32_t value = 0; value <= 42; ++value)
        EXPECT_EQ(failure_loses_key(static_cast<api_error>(value)), losing.contains(value)) << value;
    EXPECT_FALSE(failure_loses_key(static_cast<api_error>(0xFFFFFFFF)));
}

TEST(ApiErrorOf, WhatEachExceptionStandsFor) {
    const auto of = [](auto exception) { return api_error_of(std::make_exception_ptr(exception)); };
    EXPECT_EQ(of(api_exception(api_error::port_busy, "cannot open port 'x'")), api_error::port_busy);
    EXPECT_EQ(of(api_exception(api_error::fail)), api_error::fail);
    EXPECT_EQ(of(api_exception(static_cast<api_error>(77))), static_cast<api_error>(77));
    EXPECT_EQ(of(payload_range_error()), api_error::message_length_error);
    // Foreign exceptions are the caller's to judge, a plain out_of_range included.
    EXPECT_EQ(of(std::out_of_range("index")), std::nullopt);
    EXPECT_EQ(of(std::bad_alloc()), std::nullopt);
    EXPECT_EQ(of(42), std::nullopt);
    EXPECT_EQ(api_error_of(nullptr), api_error::success);
}

} // namespace
