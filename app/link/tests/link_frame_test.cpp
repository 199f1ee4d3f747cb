/*
 * Checks the direct link's frame layer without any device. KvBuildRequest must produce exact
 * request bytes, and KvCheckAnswer must accept or refuse answer frames with the right length and
 * fault kind. Expected frames are built here with rbus crc8: header, length byte, payload, a
 * payload CRC only when the payload is non-empty, then a CRC over everything before it.
 */
#include "KvLinkFrame.h"
#include "KvLinkTypes.h"

#include "rbus/crc8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t Crc(const Bytes& b) {
    return kv::rbus::crc8(b.data(), b.size());
}

// An answer frame with correct CRCs.
Bytes Answer(std::uint8_t header, const Bytes& payload) {
    // The length byte is the payload size, so a 35-byte payload gives 35 + 4 = 39 bytes in all.
    Bytes frame{header, static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    if (!payload.empty())
        frame.push_back(Crc(payload));
    // The frame CRC covers the header, the length, the payload and the payload CRC.
    frame.push_back(Crc(frame));
    return frame;
}

TEST(LinkFrame, RequestsByteForByte) {
    const Bytes identify = KvBuildRequest(KvCmd::Identify, 2, {});
    // Identify at address 2 with no payload is three bytes, with no payload CRC between the length
    // and the frame CRC.
    EXPECT_EQ(identify, (Bytes{0x4F, 0x00, Crc({0x4F, 0x00})}));

    const Bytes readBlock = KvBuildRequest(KvCmd::ReadBlock, 0, {1, 3, 0});
    const std::uint8_t dataCrc = Crc({1, 3, 0});
    EXPECT_EQ(readBlock, (Bytes{0x12, 3, 1, 3, 0, dataCrc, Crc({0x12, 3, 1, 3, 0, dataCrc})}));

    const Bytes pin = KvBuildRequest(KvCmd::Pin, 3, {1, 0x79, 0x13});
    EXPECT_EQ(pin.size(), 7u);
    EXPECT_EQ(pin[0], 0x71);

    Bytes payload{0, 2, 0};
    payload.resize(35, 0xAB);
    const Bytes write = KvBuildRequest(KvCmd::WriteBlock, 1, payload);
    // 35 payload bytes plus header, length and both CRCs give 39.
    EXPECT_EQ(write.size(), 39u);
    EXPECT_EQ(write[0], 0x33);
    EXPECT_EQ(write[1], 35);
    // The CRC over a whole frame, including its final CRC, comes out 0.
    EXPECT_EQ(Crc(write), 0);
}

TEST(LinkFrame, AnswerAcceptance) {
    using enum TKvAnswerFault;
    const Bytes ok = Answer(0x12, Bytes(35, 7));
    Bytes badCrc = ok;
    // Index 10 lies inside the payload, so the payload CRC no longer matches.
    badCrc[10] ^= 1;
    Bytes trailing = Answer(0x11, {});
    trailing.push_back(0x55);
    // The first 20 of the 39 bytes, cut inside the payload.
    const Bytes shortFrame(ok.begin(), ok.begin() + 20);
    // The case of an error answer to another command expects OtherCommand, not ErrorReply, so a
    // command mismatch wins over the error bit.
    const struct {
        const char* name;
        std::uint8_t request;
        Bytes answer;
        int result;
        TKvAnswerFault fault;
    } cases[] = {
        {"read block answer", 0x12, ok, 39, None},
        {"other address accepted", 0x52, ok, 39, None},
        {"empty answer of three bytes", 0x11, Answer(0x11, {}), 3, None},
        {"bytes after the frame ignored", 0x11, trailing, 3, None},
        {"error answer refused", 0x11, Answer(0x91, {0x21}), -1, ErrorReply},
        {"error answer to another command", 0x11, Answer(0x92, {0x21}), -1, OtherCommand},
        {"other command refused", 0x11, Answer(0x12, {}), -1, OtherCommand},
        {"corrupt CRC refused", 0x12, badCrc, -1, BadCrc},
        {"half a frame refused", 0x12, shortFrame, -1, Incomplete},
        {"one byte refused", 0x12, Bytes{0x12}, -1, Incomplete},
        {"nothing refused", 0x12, Bytes{}, -1, Incomplete},
    };
    for (const auto& c : cases) {
        const TKvAnswerCheck check = KvCheckAnswer(c.request, c.answer.data(), c.answer.size());
        EXPECT_EQ(check.Length, c.result) << c.name;
        EXPECT_EQ(check.Fault, c.fault) << c.name;
    }
    // Even a refused short frame reports the length it announced: 35 payload bytes plus 4 give 39.
    EXPECT_EQ(KvCheckAnswer(0x12, shortFrame.data(), shortFrame.size()).Announced, 39u);
}

// A frame cut short inside a zero-filled buffer must not pass on the zeros' CRC.
TEST(LinkFrame, ZerosNeverReceivedDoNotCompleteAFrame) {
    THidBlock buffer{};
    const Bytes head{0x12, 0x20};
    buffer[0] = head[0];
    buffer[1] = head[1];
    // Make the CRC over the whole announced length 0: one wrong byte pair suffices.
    std::uint8_t crc = Crc(head);
    buffer[2] = crc; // CRC of (head, crc) is 0, and zeros keep it 0
    EXPECT_EQ(kv::rbus::crc8(buffer.data(), 36), 0);
    // Only 3 bytes were received, so the frame is incomplete even though the untouched zeros after
    // them would make the CRC pass.
    EXPECT_EQ(KvCheckAnswer(0x12, buffer.data(), 3).Fault, TKvAnswerFault::Incomplete);
    // Counting all 36 bytes as received (0x20 payload bytes plus 4), the same buffer is accepted,
    // so only the received count keeps the zeros out.
    EXPECT_EQ(KvCheckAnswer(0x12, buffer.data(), 36).Length, 36);
}

} // namespace
