// Boot loader frames of the firmware loader, byte for byte, and how its answers are read.
#include "KvBootProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bitwise CRC-8/MAXIM, independent of the table the product uses.
std::uint8_t Crc8(const std::uint8_t* data, std::size_t size) {
    std::uint8_t crc = 0;
    for (std::size_t n = 0; n < size; ++n) {
        crc ^= data[n];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<std::uint8_t>(crc >> 1);
    }
    return crc;
}

std::vector<std::uint8_t> Image(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t n = 0; n < size; ++n)
        bytes[n] = static_cast<std::uint8_t>(n * 7 + 3);
    return bytes;
}

// Header, length, block number, data, data CRC over number and data, frame CRC over the rest.
std::vector<std::uint8_t> Expected(std::uint8_t header, std::uint16_t block, const std::uint8_t* data,
                                   std::size_t size) {
    std::vector<std::uint8_t> frame(size + 6);
    frame[0] = header;
    frame[1] = static_cast<std::uint8_t>(size + 2);
    frame[2] = static_cast<std::uint8_t>(block);
    frame[3] = static_cast<std::uint8_t>(block >> 8);
    for (std::size_t n = 0; n < size; ++n)
        frame[4 + n] = data[n];
    frame[size + 4] = Crc8(frame.data() + 2, size + 2);
    frame[size + 5] = Crc8(frame.data(), size + 5);
    return frame;
}

TEST(BootFrame, BlocksOfSixtyFourAndSeventyByteImages) {
    const auto image = Image(70);
    const struct {
        std::uint16_t block;
        std::size_t size;
    } blocks[] = {{0, 32}, {1, 32}, {2, 6}};
    for (const auto& b : blocks) {
        const auto frame = KvBootBlockFrame(0, b.block, image.data() + 32 * b.block, b.size);
        EXPECT_EQ(frame, Expected(0x0B, b.block, image.data() + 32 * b.block, b.size)) << b.block;
        EXPECT_EQ(frame.size(), b.size + 6);
    }
    const auto last = KvBootBlockFrame(0, 2, image.data() + 64, 6);
    ASSERT_EQ(last.size(), 12u);
    EXPECT_EQ(last[1], 8);
}

TEST(BootFrame, BlockNumberLowByteFirstAndBusAddressInHeader) {
    const auto image = Image(32);
    const auto frame = KvBootBlockFrame(1, 0x0102, image.data(), image.size());
    ASSERT_EQ(frame.size(), 38u);
    EXPECT_EQ(frame[0], 0x2B);
    EXPECT_EQ(frame[1], 34);
    EXPECT_EQ(frame[2], 0x02);
    EXPECT_EQ(frame[3], 0x01);
    EXPECT_EQ(frame, Expected(0x2B, 0x0102, image.data(), image.size()));
    EXPECT_EQ(KvBootBlockFrame(3 | 4, 0, image.data(), 1)[0], 0x6B) << "only two address bits";
}

TEST(BootAnswer, ErrorStatuses) {
    const struct {
        std::uint8_t status;
        const char* text;
        bool repeat;
    } cases[] = {
        {1, "ERROR MODEL", false},
        {2, "ERROR DEVICE", false},
        {3, "ERROR BLOCK GOING IN BOOT", true},
        {8, "ERROR DECODE BLOCK", true},
        {10, "ERROR NUM BLOCK", true},
        {11, "ERROR CS BLOCK", true},
        {0, "Неизвестная ошибка", false},
        {5, "Неизвестная ошибка", false},
        {0xFF, "Неизвестная ошибка", false},
    };
    for (const auto& c : cases) {
        const TKvBootError error = KvBootErrorOf(c.status);
        EXPECT_STREQ(error.Text, c.text) << int(c.status);
        EXPECT_EQ(error.RepeatBlock, c.repeat) << int(c.status);
    }
}

// Only an answer that arrived whole with both CRCs right has a length; a cut-off or spoilt
// one counts as none.
TEST(BootAnswer, LengthOnlyOfWholeIntactAnswers) {
    // Header, length 3, status 11, block 6, data CRC, frame CRC.
    std::vector<std::uint8_t> block{0x0C, 3, 11, 6, 0};
    block.push_back(Crc8(block.data() + 2, 3));
    block.push_back(Crc8(block.data(), 6));
    std::vector<std::uint8_t> ack{0x0C, 0};
    ack.push_back(Crc8(ack.data(), 2));
    // Data CRC spoilt, frame CRC made right again over the spoilt byte.
    auto dataSpoilt = block;
    dataSpoilt[5] ^= 1;
    dataSpoilt[6] = Crc8(dataSpoilt.data(), 6);
    auto frameSpoilt = block;
    frameSpoilt[6] ^= 1;
    auto report = block;
    report.resize(64);
    // The error bit and the bus address do not matter; the command does.
    auto error = block;
    error[0] = 0xCC;
    error[6] = Crc8(error.data(), 6);
    auto other = block;
    other[0] = 0x0B;
    other[6] = Crc8(other.data(), 6);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t received;
        int length;
    } cases[] = {
        {"whole block answer", block, 7, 7},
        {"empty acknowledgement", ack, 3, 3},
        {"answer in a whole HID report", report, 64, 7},
        {"cut after the status", block, 3, -1},
        {"cut after the length", block, 2, -1},
        {"one byte", block, 1, -1},
        {"frame CRC spoilt", frameSpoilt, 7, -1},
        {"data CRC spoilt", dataSpoilt, 7, -1},
        {"nothing but zeros", std::vector<std::uint8_t>(64, 0), 64, -1},
        {"longer than what arrived", {0x0C, 4, 1, 2, 3, 4, 5}, 7, -1},
        {"error answer", error, 7, 7},
        {"answer to another command", other, 7, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvBootAnswerLength(0x2C, c.bytes.data(), c.received), c.length) << c.name;
}

} // namespace
