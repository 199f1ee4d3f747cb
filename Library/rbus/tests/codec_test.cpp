#include <gtest/gtest.h>

#include <vector>

#include "errors/api_error.h"
#include "rbus/crc8.h"
#include "rbus/rbus_codec.h"

namespace {

using kv::errors::api_error;
using kv::errors::api_exception;
using kv::rbus::decode;
using kv::rbus::device_cipher;
using kv::rbus::encode;
using kv::rbus::rbus_message;
using bytes = std::vector<std::uint8_t>;

api_error decode_error(bytes frame, device_cipher* cipher = nullptr) {
    try {
        decode(frame.data(), frame.size(), cipher);
    } catch (const api_exception& e) {
        return static_cast<api_error>(e.code().value());
    }
    return api_error::success;
}

// A reply frame built by hand: header, length, payload, data CRC, frame CRC.
bytes reply_frame(std::uint8_t header, const bytes& payload) {
    bytes frame{header, static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    if (!payload.empty())
        frame.push_back(kv::rbus::crc8(payload.data(), payload.size()));
    frame.push_back(kv::rbus::crc8(frame.data(), frame.size()));
    return frame;
}

TEST(RbusCodec, RequestWithoutPayloadIsThreeBytes) {
    EXPECT_EQ(encode(rbus_message(1, 2), nullptr), (bytes{0x22, 0x00, 0x50}));
}

TEST(RbusCodec, RequestHeaderMasksAddressAndCommand) {
    const rbus_message m(0x07, 0x3F);
    EXPECT_EQ(m.header(), 0x7F); // address 3, command 31, error bit clear
    EXPECT_FALSE(m.is_error());
}

TEST(RbusCodec, RequestWithPayloadCarriesDataCrcAndIntegersLittleEndian) {
    rbus_message m(0, 18);
    m.put_u8(1).put_u16(0x0203);
    const auto frame = encode(m, nullptr);
    ASSERT_EQ(frame.size(), 3u + 4u);
    EXPECT_EQ(frame, reply_frame(0x12, {0x01, 0x03, 0x02}));
}

TEST(RbusCodec, PayloadOver255BytesIsRefused) {
    rbus_message m(0, 23);
    const bytes big(256, 0xAA);
    m.put_bytes(big.data(), big.size());
    try {
        encode(m, nullptr);
        FAIL() << "encoded a 256-byte payload";
    } catch (const api_exception& e) {
        EXPECT_EQ(e.code().value(), static_cast<int>(api_error::argument_out_of_range));
    }
}

TEST(RbusCodec, DecodesReplyFields) {
    auto frame = reply_frame(0xA5, {0x01, 0x80});
    frame.push_back(0x00); // trailing padding is ignored
    const auto m = decode(frame.data(), frame.size(), nullptr);
    EXPECT_EQ(m.command(), 5);
    EXPECT_EQ(m.address(), 1);
    EXPECT_TRUE(m.is_error());
    EXPECT_EQ(m.data(), (bytes{0x01, 0x80}));
}

TEST(RbusCodec, DecodingFailures) {
    auto bad_frame_crc = reply_frame(0x02, {1, 2, 3});
    bad_frame_crc.back() ^= 0x01;
    auto bad_data_crc = reply_frame(0x02, {1, 2, 3});
    bad_data_crc[5] ^= 0x01;                                      // data CRC
    bad_data_crc.back() = kv::rbus::crc8(bad_data_crc.data(), 6); // frame CRC still right
    const auto empty_ok = reply_frame(0x02, {});
    const struct {
        const char* name;
        bytes frame;
        api_error expected;
    } cases[] = {
        {"empty frame", empty_ok, api_error::success},
        {"two bytes", {0x02, 0x00}, api_error::message_length_error},
        {"shorter than announced", {0x02, 0x05, 0x01, 0x02}, api_error::message_length_error},
        {"wrong frame CRC", bad_frame_crc, api_error::message_crc_fail},
        {"wrong data CRC", bad_data_crc, api_error::message_data_crc_fail},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_error(c.frame), c.expected) << c.name;
}

TEST(RbusCodec, CipheredRoundTripAndPlainErrorReplies) {
    auto master = device_cipher::from_key(0x5A);
    auto reader = master;
    rbus_message request(2, 5);
    request.put_u8(0x11).put_u8(0x22);
    auto wire = encode(request, &master);
    EXPECT_NE(wire, encode(request, nullptr)) << "payload must be enciphered";
    const auto seen = decode(wire.data(), wire.size(), &reader);
    EXPECT_EQ(seen.data(), request.data());

    // Error replies travel plain and do not advance the keystream.
    auto error_reply = reply_frame(0x85 | (2 << 5), {0x05});
    const auto before = reader;
    const auto decoded = decode(error_reply.data(), error_reply.size(), &reader);
    EXPECT_EQ(decoded.data(), bytes{0x05});
    EXPECT_EQ(reader.s, before.s);
    EXPECT_EQ(reader.i, before.i);
}

TEST(RbusMessage, TakingPastTheEndIsARangeError) {
    auto m = rbus_message::from_header(0x0F, {1, 2, 3});
    EXPECT_EQ(m.take_u16(), 0x0201);
    EXPECT_THROW(m.take_u16(), kv::rbus::payload_range_error);
    std::uint8_t b = 0;
    m.take_at(0, &b, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(m.read_position(), 1u);
    EXPECT_THROW(m.skip(3), std::out_of_range);
    m.skip(2);
    EXPECT_EQ(m.remaining(), 0u);
}

} // namespace
