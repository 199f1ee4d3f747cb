#include "KvRdrSettingTable.h"

#include <algorithm>
#include <cstring>

unsigned KvSettingGet(const TKvRdrConfig& cfg, const TKvSettingRow& row) {
    const unsigned stored = ReadBits(cfg, row.bits);
    switch (row.kind) {
    case TKvSettingKind::Flag:
        return stored != 0 ? 1u : 0u;
    case TKvSettingKind::Wiegand: {
        const auto it = std::find_if(row.values.begin(), row.values.end(),
                                     [stored](const TKvSettingValue& v) { return v.code == stored; });
        // A length the program does not offer reads as the first choice.
        return it != row.values.end() ? static_cast<unsigned>(it - row.values.begin()) : 0u;
    }
    default:
        return stored;
    }
}

bool KvSettingListed(const TKvRdrConfig& cfg, const TKvSettingRow& row) {
    const unsigned stored = ReadBits(cfg, row.bits);
    if (row.kind == TKvSettingKind::Wiegand)
        return std::any_of(row.values.begin(), row.values.end(),
                           [stored](const TKvSettingValue& v) { return v.code == stored; });
    return stored < row.values.size();
}

void KvSettingSet(TKvRdrConfig& cfg, const TKvSettingRow& row, unsigned value) {
    switch (row.kind) {
    case TKvSettingKind::Flag:
        WriteBits(cfg, row.bits, value != 0 ? 1u : 0u);
        break;
    case TKvSettingKind::Wiegand:
        if (value < row.values.size())
            WriteBits(cfg, row.bits, row.values[value].code);
        break;
    default:
        WriteBits(cfg, row.bits, value);
        break;
    }
}

void KvSettingBytes(const TKvRdrConfig& cfg, const TKvSettingRow& row, void* out) {
    std::memcpy(out, reinterpret_cast<const std::uint8_t*>(&cfg) + row.bits.offset, row.bits.Bytes());
}

void KvSetSettingBytes(TKvRdrConfig& cfg, const TKvSettingRow& row, const void* in) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&cfg) + row.bits.offset, in, row.bits.Bytes());
}
