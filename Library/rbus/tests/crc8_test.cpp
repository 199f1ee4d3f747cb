#include <gtest/gtest.h>

#include <string>

#include "rbus/crc8.h"

namespace {

std::uint8_t crc_of(const std::string& text) {
    return kv::rbus::crc8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Crc8, PublishedCheckValues) {
    const struct {
        std::string input;
        std::uint8_t crc;
    } cases[] = {
        {"123456789", 0xA1}, // CRC-8/MAXIM catalogue check value
        {"abc", 0x42},       {"", 0x00}, {std::string("\x01", 1), 0x5E}, {std::string("\x02", 1), 0xBC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crc_of(c.input), c.crc) << '"' << c.input << '"';
}

TEST(Crc8, RunningUpdateMatchesWholeRange) {
    const std::string text = "rbus frame";
    std::uint8_t running = 0;
    for (char ch : text)
        running = kv::rbus::crc8_update(running, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(running, crc_of(text));
}

TEST(Crc8, AppendingTheCrcGivesZero) {
    std::string text = "123456789";
    text.push_back(static_cast<char>(crc_of(text)));
    EXPECT_EQ(crc_of(text), 0);
}

} // namespace
