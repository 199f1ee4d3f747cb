// A setting's place inside the settings block: a range of bits within one byte, or a whole
// little-endian field of several bytes. Writing a range changes only its own bits; the reader
// keeps unrelated flags in the same bytes.
#pragma once

#include "KvRdrLayout.h"

#include <cstddef>
#include <cstdint>

struct TKvBitRange {
    std::uint8_t offset;       // byte within TKvRdrConfig
    std::uint8_t low;          // lowest bit of the range
    std::uint8_t width;        // in bits; ranges of more than 32 bits hold codes and lists, not numbers
    bool inverted = false;     // one-bit settings stored as their negation
    std::uint8_t zeroFrom = 0; // values from here up store 0 instead of being truncated; 0 = truncate

    constexpr unsigned Bytes() const { return (low + width + 7u) / 8u; }
    // The largest value the range holds.
    constexpr unsigned Capacity() const { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }
};

// A range in whole bytes at `offset`, as a byte, word or code field.
constexpr TKvBitRange KvField(std::size_t offset, std::size_t bytes) {
    return {static_cast<std::uint8_t>(offset), 0, static_cast<std::uint8_t>(bytes * 8)};
}

unsigned ReadBits(const TKvRdrConfig& cfg, const TKvBitRange& range);
void WriteBits(TKvRdrConfig& cfg, const TKvBitRange& range, unsigned value);
