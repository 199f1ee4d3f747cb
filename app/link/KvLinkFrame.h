// Request frames of the direct link and the rule that accepts an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Plain rbus request: header (command, bus address 0-3), length, payload, CRCs.
std::vector<std::uint8_t> KvBuildRequest(std::uint8_t command, std::uint8_t address,
                                         const std::vector<std::uint8_t>& payload);

// Frame length announced by a length byte: 3 without payload, n + 4 with one.
std::size_t KvAnnouncedLength(std::uint8_t lengthByte);

// Why an answer was not accepted.
enum class TKvAnswerFault {
    None,
    Incomplete,   // fewer bytes than the frame announces
    BadCrc,       // the frame CRC does not check
    ErrorReply,   // the reader refused: error bit set, for the request's command
    OtherCommand, // a frame for another command
};

struct TKvAnswerCheck {
    int Length = -1; // the answer's frame length when accepted, else -1
    TKvAnswerFault Fault = TKvAnswerFault::None;
    std::size_t Announced = 0; // frame length the answer announced (0 with fewer than 2 bytes)
};

// An answer is acceptable for a request with the given header when the whole announced frame was
// received, its CRC is right, and its header matches the request's in the command bits and the
// error bit (the address bits are not compared).
TKvAnswerCheck KvCheckAnswer(std::uint8_t requestHeader, const std::uint8_t* answer, std::size_t received);
