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

// The answer's length when it is acceptable for a request with the given header, -1 if not:
// the whole announced frame was received, its CRC is right, and its header matches the
// request's in the command bits and the error bit (the address bits are not compared).
int KvAcceptAnswer(std::uint8_t requestHeader, const std::uint8_t* answer, std::size_t received);
