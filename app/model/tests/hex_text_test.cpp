#include "KvHexText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HexText, TextToBytes) {
    const struct {
        const char* text;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"", {}},
        {"0A1b", {0x0A, 0x1B}},
        {"abc", {0x0A, 0xBC}},             // odd count gets a leading 0
        {"12-34 5g6", {0x12, 0x34, 0x56}}, // everything but hex digits dropped first
        {"1-23", {0x01, 0x23}},
        {"zz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexTextToBytes(c.text), c.bytes) << c.text;
}

TEST(HexText, BytesToText) {
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(BytesToHexText(bytes, 4), "000FA0FF");
    EXPECT_EQ(BytesToHexText(bytes, 0), "");
}

TEST(HexText, CodeFromText) {
    const struct {
        const char* text;
        TKvcode code;
    } cases[] = {
        {"0102030405060708", {{8, 7, 6, 5, 4, 3, 2, 1}}},
        {"1A2B", {{0x2B, 0x1A, 0, 0, 0, 0, 0, 0}}},
        {"", {{0, 0, 0, 0, 0, 0, 0, 0}}},
        {"abc", {{0xBC, 0x0A, 0, 0, 0, 0, 0, 0}}},
        {"1A 2B", {{0x2B, 0x1A, 0, 0, 0, 0, 0, 0}}},
        {"FF0102030405060708", {{8, 7, 6, 5, 4, 3, 2, 1}}}, // more than 8 bytes keeps the low ones
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexCodeStringToTbuf(c.text), c.code) << c.text;
}

TEST(HexText, CodeRoundTrip) {
    const TKvcode code = HexCodeStringToTbuf("0102030405060708");
    EXPECT_EQ(BufToHexCodeString(code), "0102030405060708");
    EXPECT_EQ(BufToHexCodeString(TKvcode{{0x2B, 0x1A, 0, 0, 0, 0, 0, 0}}), "0000000000001A2B");
}

TEST(HexText, BufferInTypedOrderLeavesTheRest) {
    std::uint8_t buf[6] = {9, 9, 9, 9, 9, 9};
    HexCode2Buf("A1B2C3", buf, 6);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 6),
              (std::vector<std::uint8_t>{0xA1, 0xB2, 0xC3, 9, 9, 9}));
    HexCode2Buf("1122334455667788", buf, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 6),
              (std::vector<std::uint8_t>{0x11, 0x22, 0xC3, 9, 9, 9}));
}

} // namespace
