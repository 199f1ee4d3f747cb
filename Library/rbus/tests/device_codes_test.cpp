#include <gtest/gtest.h>

#include <vector>

#include "rbus/device_codes.h"

namespace {

using kv::errors::api_error;
using kv::rbus::error_style;
using kv::rbus::rbus_message;

TEST(DeviceCodes, DecodingStyles) {
    const struct {
        std::vector<std::uint8_t> payload;
        error_style style;
        std::uint16_t code;
    } cases[] = {
        {{0x01, 0x80}, error_style::extended, 0xFF80},
        {{0x01, 0x80}, error_style::short_code, 0x0001},
        {{0x21}, error_style::extended, 0x0021},
        {{0x21, 0x00, 0x00}, error_style::extended, 0x0021},
        {{0x0A}, error_style::boot, 0xFE0A},
        {{0x00, 0x00, 0x00, 0x23}, error_style::fingerprint_chunk, 0x0023},
    };
    for (const auto& c : cases) {
        const auto reply = rbus_message::from_header(0x80, c.payload);
        EXPECT_EQ(kv::rbus::device_code(reply, c.style), c.code);
    }
}

TEST(DeviceCodes, ErrorReplyWithoutItsCodeIsNotSuccess) {
    const auto reply = rbus_message::from_header(0x85, {});
    EXPECT_THROW(kv::rbus::device_code(reply, error_style::short_code), kv::rbus::payload_range_error);
}

TEST(DeviceCodes, Table) {
    const struct {
        std::uint16_t code;
        api_error error;
    } cases[] = {
        {0x0000, api_error::success},
        {0x0005, api_error::need_device_initialization},
        {0x0006, api_error::device_mode_conflict},
        {0x0008, api_error::unknown_command},
        {0x0010, api_error::message_length_error},
        {0x00F2, api_error::message_length_error},
        {0x0021, api_error::invalid_pin},
        {0x0022, api_error::settings_command_timeout},
        {0x0023, api_error::settings_block_out_of_range},
        {0x0062, api_error::invalid_profile_parameter},
        {0x00F0, api_error::message_crc_fail},
        {0x00F1, api_error::message_data_crc_fail},
        {0x00FF, api_error::codogramm_number_out_of_range},
        {0xFE01, api_error::firmware_mismatch},
        {0xFE02, api_error::firmware_mismatch},
        {0xFE0A, api_error::boot_repeat_block},
        {0xFF02, api_error::no_card},
        {0xFF64, api_error::no_card},
        {0xFF63, api_error::not_classic_or_plus},
        {0xFF65, api_error::incompatible_profile},
        {0xFF66, api_error::unknown_card_type},
        {0xFF84, api_error::unknown_card_type},
        {0xFF80, api_error::sector_authorization_fail},
        {0xFF81, api_error::profile_write_denied},
        {0xFF82, api_error::no_card_in_field},
        {0xFFFF, api_error::profile_write_fail},
        {0x0001, api_error::unknown_device_error},
        {0xFE05, api_error::unknown_device_error},
        {0xFF00, api_error::unknown_device_error},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::rbus::api_error_of(c.code), c.error) << std::hex << c.code;
}

} // namespace
