// The setting table holds together: no two settings share a bit, every editor stays within
// what its field can hold, and every listed value has the names its users look up.
#include "KvRdrSettingTable.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <set>
#include <string>

namespace {

using K = TKvSettingKind;

constexpr std::size_t kBlockBits = sizeof(TKvRdrConfig) * 8;

std::bitset<kBlockBits> BitsOf(const TKvSettingRow& row) {
    std::bitset<kBlockBits> bits;
    for (unsigned b = 0; b < row.bits.width; ++b)
        bits.set(row.bits.offset * 8u + row.bits.low + b);
    return bits;
}

std::string Name(const TKvSettingRow& row) {
    return std::string(row.name);
}

TEST(SettingTable, SettingsLieInsideTheBlockAndShareNoBit) {
    std::bitset<kBlockBits> taken;
    std::set<std::string> names;
    for (const TKvSettingRow& row : KvSettingRows) {
        SCOPED_TRACE(Name(row));
        EXPECT_TRUE(names.insert(Name(row)).second) << "name used twice";
        ASSERT_GT(row.bits.width, 0);
        ASSERT_LE(row.bits.offset + row.bits.Bytes(), sizeof(TKvRdrConfig));
        const auto bits = BitsOf(row);
        EXPECT_TRUE((taken & bits).none()) << "overlaps an earlier setting";
        taken |= bits;
    }
}

TEST(SettingTable, EditorsOfferOnlyWhatTheFieldHolds) {
    for (const TKvSettingRow& row : KvSettingRows) {
        SCOPED_TRACE(Name(row));
        EXPECT_LE(row.EditLow(), row.EditHigh());
        EXPECT_LE(row.EditHigh(), row.bits.Capacity());
        // A value the editor offers is never one that stores 0 instead.
        if (row.bits.zeroFrom != 0) {
            EXPECT_GT(row.bits.zeroFrom, row.EditHigh());
            EXPECT_LE(row.bits.zeroFrom, row.bits.Capacity() + 1);
        }
        if (row.bits.inverted) {
            EXPECT_EQ(row.bits.width, 1);
        }
        switch (row.kind) {
        case K::Number:
        case K::Flag:
        case K::Enumeration:
        case K::ReadOnly:
            EXPECT_LE(row.bits.width, 16) << "numbers are at most a word";
            break;
        case K::Wiegand:
            EXPECT_EQ(row.bits.width, 8);
            break;
        case K::HexCode:
        case K::WordList:
            EXPECT_EQ(row.bits.low, 0);
            break;
        }
    }
}

TEST(SettingTable, ListedValuesHaveTheirNames) {
    for (const TKvSettingRow& row : KvSettingRows) {
        SCOPED_TRACE(Name(row));
        const bool listed = row.kind == K::Enumeration || row.kind == K::Wiegand;
        if (listed) {
            ASSERT_FALSE(row.values.empty());
        }
        if (row.values.empty())
            continue;
        ASSERT_TRUE(listed || row.kind == K::Number) << "only numbers and enumerations list values";
        // The editor lists one caption per value it offers, from 0 up.
        EXPECT_EQ(row.EditLow(), 0u);
        EXPECT_EQ(row.values.size(), row.EditHigh() + 1);
        std::set<std::string_view> json, captions, codes;
        bool named = true;
        for (const TKvSettingValue& v : row.values) {
            EXPECT_FALSE(v.caption.empty());
            EXPECT_TRUE(captions.insert(v.caption).second) << v.caption;
            // kvcfg names a leading run of the values and shows the rest as numbers.
            if (v.json.empty()) {
                EXPECT_FALSE(listed) << "every value of an enumeration has a kvcfg name";
                named = false;
                continue;
            }
            EXPECT_TRUE(named) << v.json << " follows a value without a name";
            EXPECT_TRUE(json.insert(v.json).second) << v.json;
        }
        if (row.kind == K::Wiegand) {
            std::set<unsigned> lengths;
            for (const TKvSettingValue& v : row.values) {
                EXPECT_TRUE(lengths.insert(v.code).second) << "length " << unsigned(v.code);
                EXPECT_EQ(v.json, "W" + std::to_string(v.code));
            }
        }
    }
}

// Writing any value the editor offers changes the setting's own bits and nothing else, and
// reads back; a whole word is stored little-endian.
TEST(SettingTable, EveryOfferedValueRoundTripsInItsOwnBits) {
    for (const TKvSettingRow& row : KvSettingRows) {
        if (row.kind == K::HexCode || row.kind == K::WordList || row.kind == K::ReadOnly)
            continue;
        const auto own = BitsOf(row);
        for (const std::uint8_t background : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0xA5}}) {
            for (const unsigned value :
                 {row.EditLow(), row.EditHigh(), (row.EditLow() + row.EditHigh()) / 2}) {
                SCOPED_TRACE(Name(row) + " := " + std::to_string(value) + " over " +
                             std::to_string(background));
                TKvRdrConfig cfg;
                std::memset(&cfg, background, sizeof cfg);
                const TKvRdrConfig before = cfg;
                KvSettingSet(cfg, row, value);
                EXPECT_EQ(KvSettingGet(cfg, row), value);
                const auto* a = reinterpret_cast<const std::uint8_t*>(&before);
                const auto* b = reinterpret_cast<const std::uint8_t*>(&cfg);
                for (std::size_t bit = 0; bit < kBlockBits; ++bit) {
                    if (own[bit])
                        continue;
                    ASSERT_EQ((a[bit / 8] >> (bit % 8)) & 1, (b[bit / 8] >> (bit % 8)) & 1) << "bit " << bit;
                }
            }
        }
    }
}

// A list shows what the reader holds only when it is one of the list's values.
TEST(SettingTable, ListedOnlyWhatTheValuesName) {
    const struct {
        const char* name;
        unsigned stored; // raw bits
        bool listed;
    } cases[] = {
        {"WigType", 26, true},   {"WigType", 58, true},    {"WigType", 40, false}, {"WigType", 0, false},
        {"RS485Mode", 10, true}, {"RS485Mode", 11, false}, {"SnFunc", 3, true},    {"SnFunc", 4, false},
        {"DoorMode", 3, false},  {"QrMode", 2, false},
    };
    for (const auto& c : cases) {
        const TKvSettingRow* row = nullptr;
        for (const TKvSettingRow& r : KvSettingRows)
            if (r.name == c.name)
                row = &r;
        ASSERT_NE(row, nullptr) << c.name;
        TKvRdrConfig cfg{};
        WriteBits(cfg, row->bits, c.stored);
        EXPECT_EQ(KvSettingListed(cfg, *row), c.listed) << c.name << " " << c.stored;
    }
}

TEST(SettingTable, WordsAreLittleEndianAndCodesCopyWhole) {
    TKvRdrConfig cfg{};
    const TKvSettingRow& site = KvSetting("SOAASiteId");
    KvSettingSet(cfg, site, 0xBEEF);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&cfg);
    EXPECT_EQ(raw[site.bits.offset], 0xEF);
    EXPECT_EQ(raw[site.bits.offset + 1], 0xBE);

    const TKvSettingRow& bell = KvSetting("KBBellCod");
    const TKvcode code{{1, 2, 3, 4, 5, 6, 7, 8}};
    KvSetSettingBytes(cfg, bell, &code);
    TKvcode back{};
    KvSettingBytes(cfg, bell, &back);
    EXPECT_EQ(back, code);
    EXPECT_EQ(cfg.KBSetting.BellCod, code);
    EXPECT_EQ(cfg.KBSetting.Flag, 0) << "the code stops before the keypad flags";
}

} // namespace
