#include "KvRdrBits.h"

namespace {

std::uint8_t& ByteAt(TKvRdrConfig& cfg, std::uint8_t offset) {
    return reinterpret_cast<std::uint8_t*>(&cfg)[offset];
}

std::uint8_t ByteAt(const TKvRdrConfig& cfg, std::uint8_t offset) {
    return reinterpret_cast<const std::uint8_t*>(&cfg)[offset];
}

unsigned Mask(const TKvBitRange& range) {
    return (1u << range.width) - 1u;
}

} // namespace

unsigned ReadBits(const TKvRdrConfig& cfg, const TKvBitRange& range) {
    const unsigned bits = (ByteAt(cfg, range.offset) >> range.low) & Mask(range);
    return range.inverted ? bits ^ 1u : bits;
}

void WriteBits(TKvRdrConfig& cfg, const TKvBitRange& range, unsigned value) {
    if (range.zeroFrom != 0 && value >= range.zeroFrom)
        value = 0;
    if (range.inverted)
        value = value != 0 ? 0u : 1u;
    const unsigned mask = Mask(range) << range.low;
    std::uint8_t& byte = ByteAt(cfg, range.offset);
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((value << range.low) & mask));
}
