#include "KvRdrBits.h"

namespace {

const std::uint8_t* Bytes(const TKvRdrConfig& cfg) {
    return reinterpret_cast<const std::uint8_t*>(&cfg);
}

std::uint8_t* Bytes(TKvRdrConfig& cfg) {
    return reinterpret_cast<std::uint8_t*>(&cfg);
}

// The bytes under the range as one little-endian number; at most 32 bits are numbers.
std::uint64_t Load(const TKvRdrConfig& cfg, const TKvBitRange& range) {
    std::uint64_t raw = 0;
    for (unsigned i = 0; i < range.Bytes(); ++i)
        raw |= std::uint64_t{Bytes(cfg)[range.offset + i]} << (8 * i);
    return raw;
}

} // namespace

unsigned ReadBits(const TKvRdrConfig& cfg, const TKvBitRange& range) {
    const auto bits = static_cast<unsigned>((Load(cfg, range) >> range.low) & range.Capacity());
    return range.inverted ? bits ^ 1u : bits;
}

void WriteBits(TKvRdrConfig& cfg, const TKvBitRange& range, unsigned value) {
    if (range.zeroFrom != 0 && value >= range.zeroFrom)
        value = 0;
    if (range.inverted)
        value = value != 0 ? 0u : 1u;
    const std::uint64_t mask = std::uint64_t{range.Capacity()} << range.low;
    const std::uint64_t raw = (Load(cfg, range) & ~mask) | ((std::uint64_t{value} << range.low) & mask);
    for (unsigned i = 0; i < range.Bytes(); ++i)
        Bytes(cfg)[range.offset + i] = static_cast<std::uint8_t>(raw >> (8 * i));
}
