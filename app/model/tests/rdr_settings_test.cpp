#include "KvRdrSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::uint8_t ByteAt(const TKvRdrSettings& s, std::size_t offset) {
    return reinterpret_cast<const std::uint8_t*>(&s.KvRdrConfig)[offset];
}

void FillConfig(TKvRdrSettings& s, std::uint8_t value) {
    std::memset(&s.KvRdrConfig, value, sizeof s.KvRdrConfig);
}

// Settings are reached through the table by name, as the editors and kvcfg reach them.
unsigned Get(const TKvRdrSettings& s, const TKvSettingRow& row) {
    return KvSettingGet(s.KvRdrConfig, row);
}
void Set(TKvRdrSettings& s, const TKvSettingRow& row, unsigned value) {
    KvSettingSet(s.KvRdrConfig, row, value);
}

struct BitCase {
    const TKvSettingRow* row;
    std::size_t offset;
    std::uint8_t mask;                                     // bits of the byte that belong to the setting
    std::vector<std::pair<unsigned, std::uint8_t>> stored; // value -> bits it leaves in the byte
};

std::vector<BitCase> BitCases() {
    return {
        {&KvSetting("CardMask_Pin"), 7, 0x01, {{1, 0x01}}},
        {&KvSetting("CardMask_Temic"), 7, 0x02, {{1, 0x02}}},
        {&KvSetting("CardMask_Hid"), 7, 0x04, {{1, 0x04}}},
        {&KvSetting("CardMask_Em"), 7, 0x08, {{1, 0x08}}},
        {&KvSetting("CardMask_Ind"), 7, 0x10, {{1, 0x10}}},
        {&KvSetting("CardMask_Ctg"), 7, 0x20, {{1, 0x20}}},
        {&KvSetting("CardMask_Mf"), 7, 0x40, {{1, 0x40}}},
        {&KvSetting("CardMask_int"), 7, 0x80, {{1, 0x80}}},
        {&KvSetting("DoorMode"), 8, 0x03, {{1, 0x01}, {2, 0x02}}},
        {&KvSetting("TrigMode"), 8, 0x04, {{1, 0x04}}},
        {&KvSetting("SaveKeyMode"), 8, 0x08, {{1, 0x08}}},
        {&KvSetting("ReleType"), 8, 0x10, {{1, 0x10}}},
        {&KvSetting("LockType"), 8, 0x20, {{1, 0x20}}},
        {&KvSetting("LongOnBut"), 8, 0x40, {{1, 0x00}, {0, 0x40}}},
        {&KvSetting("SoundMode"), 9, 0x03, {{1, 0x01}, {2, 0x02}}},
        {&KvSetting("TemicMode"), 9, 0x0C, {{1, 0x04}, {2, 0x08}, {3, 0x0C}}},
        {&KvSetting("IndalaType"), 9, 0x30, {{1, 0x10}}},
        {&KvSetting("TrimMf"), 9, 0x40, {{1, 0x40}}},
        {&KvSetting("ExtCtg"), 9, 0x80, {{1, 0x00}, {0, 0x80}}},
        {&KvSetting("StartByte"), 11, 0x0F, {{1, 0x01}, {15, 0x0F}, {9, 0x09}}},
        {&KvSetting("CodeByteInvers"), 11, 0x10, {{1, 0x10}}},
        {&KvSetting("EntryType"), 11, 0x20, {{1, 0x20}}},
        {&KvSetting("BinDecFormatExtKb"), 11, 0x80, {{1, 0x80}}},
        {&KvSetting("KBDigitCount"), 44, 0x1F, {{10, 0x0A}, {15, 0x0F}}},
        {&KvSetting("KBBinDecFormat"), 44, 0x20, {{1, 0x20}}},
        {&KvSetting("KBSendTamperCode"), 44, 0x40, {{1, 0x40}}},
        {&KvSetting("KBSendBellCode"), 44, 0x80, {{1, 0x80}}},
        {&KvSetting("SnType"), 46, 0x01, {{1, 0x01}}},
        {&KvSetting("SnFunc"), 46, 0x0E, {{1, 0x02}, {3, 0x06}}},
        {&KvSetting("SynType"), 46, 0x10, {{1, 0x10}}},
        {&KvSetting("SynFunc"), 46, 0xE0, {{2, 0x40}, {3, 0x60}}},
        {&KvSetting("RS485Mode"), 47, 0x0F, {{10, 0x0A}, {6, 0x06}}},
        {&KvSetting("OldPay"), 47, 0x10, {{1, 0x10}}},
        {&KvSetting("ReversUid"), 47, 0x20, {{1, 0x20}}},
        {&KvSetting("AddPortMode"), 47, 0xC0, {{1, 0x40}, {2, 0x80}}},
        {&KvSetting("ReleOnKey"), 52, 0x01, {{1, 0x01}}},
        {&KvSetting("LedOnKey"), 52, 0x02, {{1, 0x02}}},
        {&KvSetting("BeepOnKey"), 52, 0x04, {{1, 0x04}}},
        {&KvSetting("CallOn485"), 52, 0x08, {{1, 0x08}}},
        {&KvSetting("QrMode"), 52, 0x30, {{1, 0x10}}},
        {&KvSetting("CountReRead"), 52, 0xC0, {{1, 0x40}, {3, 0xC0}}},
    };
}

// Every bit setting writes exactly its own bits, whatever the other bits of the byte and of
// the block hold, and reads back what was written.
TEST(RdrSettingsBits, EachSettingOwnsExactlyItsBits) {
    for (const BitCase& c : BitCases()) {
        for (std::uint8_t background : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
            for (const auto& [value, bits] : c.stored) {
                TKvRdrSettings s;
                FillConfig(s, background);
                Set(s, *c.row, value);
                SCOPED_TRACE(std::string(c.row->name) + " := " + std::to_string(value) + " over " +
                             std::to_string(background));
                EXPECT_EQ(ByteAt(s, c.offset), (background & ~c.mask) | bits);
                EXPECT_EQ(Get(s, *c.row), value);
                for (std::size_t i = 0; i < sizeof s.KvRdrConfig; ++i) {
                    if (i != c.offset) {
                        ASSERT_EQ(ByteAt(s, i), background) << "byte " << i;
                    }
                }
            }
        }
    }
}

TEST(RdrSettingsBits, InvertedBitsStoreTheNegation) {
    TKvRdrSettings s;
    Set(s, KvSetting("LongOnBut"), 1);
    Set(s, KvSetting("ExtCtg"), 1);
    EXPECT_EQ(s.KvRdrConfig.ContrFlag1 & 0x40, 0);
    EXPECT_EQ(s.KvRdrConfig.ContrFlag2 & 0x80, 0);
    s.KvRdrConfig.ContrFlag1 = 0x40;
    s.KvRdrConfig.ContrFlag2 = 0x80;
    EXPECT_EQ(Get(s, KvSetting("LongOnBut")), 0u);
    EXPECT_EQ(Get(s, KvSetting("ExtCtg")), 0u);
}

struct WideCase {
    const TKvSettingRow* row;
    unsigned value;
    unsigned readBack;
};

// Values wider than their field are cut to the field, except the start byte and the PIN
// digit count, which store 0 from 16 up.
TEST(RdrSettingsBits, WideValuesTruncateExceptTheZeroingFields) {
    const WideCase cases[] = {
        {&KvSetting("StartByte"), 16, 0},    {&KvSetting("StartByte"), 17, 0},
        {&KvSetting("StartByte"), 255, 0},   {&KvSetting("KBDigitCount"), 16, 0},
        {&KvSetting("KBDigitCount"), 31, 0}, {&KvSetting("CountReRead"), 5, 1},
        {&KvSetting("SnFunc"), 9, 1},        {&KvSetting("RS485Mode"), 17, 1},
        {&KvSetting("DoorMode"), 6, 2},
    };
    for (const WideCase& c : cases) {
        TKvRdrSettings s;
        FillConfig(s, 0xFF);
        Set(s, *c.row, c.value);
        EXPECT_EQ(Get(s, *c.row), c.readBack) << c.row->name << " := " << c.value;
    }
}

TEST(RdrSettingsBits, DigitCountOfSixteenKeepsTheKeypadFlags) {
    TKvRdrSettings s;
    s.KvRdrConfig.KBSetting.Flag = 0xE7;
    Set(s, KvSetting("KBDigitCount"), 16);
    EXPECT_EQ(s.KvRdrConfig.KBSetting.Flag, 0xE0);
}

TEST(RdrSettingsBits, RS485ModeTenLeavesTheOtherPortBits) {
    TKvRdrSettings s;
    Set(s, KvSetting("OldPay"), 1);
    Set(s, KvSetting("ReversUid"), 1);
    Set(s, KvSetting("AddPortMode"), unsigned(TAddPortMode::Vcom));
    Set(s, KvSetting("RS485Mode"), 10);
    EXPECT_EQ(Get(s, KvSetting("RS485Mode")), 10u);
    EXPECT_EQ(Get(s, KvSetting("OldPay")), 1u);
    EXPECT_EQ(Get(s, KvSetting("ReversUid")), 1u);
    EXPECT_EQ(Get(s, KvSetting("AddPortMode")), unsigned(TAddPortMode::Vcom));
    EXPECT_EQ(s.KvRdrConfig.RS485ModeAddPort, 0xBA);
}

TEST(RdrSettingsBits, TrigModeAndBeepOnKeyAreDifferentBytes) {
    TKvRdrSettings s;
    Set(s, KvSetting("TrigMode"), 1);
    EXPECT_EQ(Get(s, KvSetting("BeepOnKey")), 0u);
    EXPECT_EQ(s.KvRdrConfig.ContrFlag1, 0x04);
    EXPECT_EQ(s.KvRdrConfig.Flag1, 0x00);
    Set(s, KvSetting("BeepOnKey"), 1);
    Set(s, KvSetting("TrigMode"), 0);
    EXPECT_EQ(Get(s, KvSetting("BeepOnKey")), 1u);
    EXPECT_EQ(s.KvRdrConfig.Flag1, 0x04);
}

TEST(RdrSettingsWiegand, LengthsMapBothWays) {
    const std::pair<TKvWigType, std::uint8_t> table[] = {
        {TKvWigType::W26, 26}, {TKvWigType::W32, 32}, {TKvWigType::W34, 34},
        {TKvWigType::W42, 42}, {TKvWigType::W50, 50}, {TKvWigType::W58, 58},
    };
    for (const auto& [type, length] : table) {
        TKvRdrSettings s;
        Set(s, KvSetting("WigType"), unsigned(type));
        EXPECT_EQ(s.KvRdrConfig.WigLeng, length);
        EXPECT_EQ(Get(s, KvSetting("WigType")), unsigned(type));
    }
}

TEST(RdrSettingsWiegand, UnknownLengthReadsW26AndUnknownTypeWritesNothing) {
    TKvRdrSettings s;
    s.KvRdrConfig.WigLeng = 40;
    EXPECT_EQ(Get(s, KvSetting("WigType")), unsigned(TKvWigType::W26));
    Set(s, KvSetting("WigType"), 6);
    EXPECT_EQ(s.KvRdrConfig.WigLeng, 40);
    Set(s, KvSetting("WigType"), unsigned(TKvWigType::W34));
    EXPECT_EQ(s.KvRdrConfig.WigLeng, 34);
}

struct FieldCase {
    const TKvSettingRow* row;
    std::size_t offset;
    std::size_t width;
};

// Whole-byte and word settings sit at their offsets, words little-endian.
TEST(RdrSettingsFields, EachFieldSitsAtItsOffset) {
    const FieldCase cases[] = {
        {&KvSetting("AppState"), 0, 1},    {&KvSetting("Addr"), 1, 1},
        {&KvSetting("Mode"), 4, 1},        {&KvSetting("LockTime"), 10, 1},
        {&KvSetting("KBTimeOut"), 45, 1},  {&KvSetting("stKey"), 48, 1},
        {&KvSetting("lenKey"), 49, 1},     {&KvSetting("Prefix"), 50, 1},
        {&KvSetting("Sufix"), 51, 1},      {&KvSetting("DelimerSite"), 53, 1},
        {&KvSetting("TimeOutKBW"), 54, 1}, {&KvSetting("TamperStatusTime"), 55, 1},
        {&KvSetting("SOAAEn"), 56, 1},     {&KvSetting("SOAASiteId"), 57, 2},
        {&KvSetting("SOAADorId"), 59, 2},  {&KvSetting("SOAAExtLockTime"), 77, 1},
    };
    for (const FieldCase& c : cases) {
        TKvRdrSettings s;
        FillConfig(s, 0x33);
        const unsigned value = c.width == 2 ? 0xA501 : (c.row->name == "SOAAEn" ? 1 : 0xA5);
        Set(s, *c.row, value);
        SCOPED_TRACE(std::string(c.row->name));
        EXPECT_EQ(Get(s, *c.row), value);
        for (std::size_t i = 0; i < sizeof s.KvRdrConfig; ++i) {
            unsigned expected = 0x33;
            if (i == c.offset)
                expected = value & 0xFF;
            else if (c.width == 2 && i == c.offset + 1)
                expected = value >> 8;
            ASSERT_EQ(ByteAt(s, i), expected) << "byte " << i;
        }
    }
}

TEST(RdrSettingsFields, ReadOnlyFieldsAndCodes) {
    TKvRdrSettings s;
    auto* raw = reinterpret_cast<std::uint8_t*>(&s.KvRdrConfig);
    raw[3] = 1;
    raw[5] = 0x34;
    raw[6] = 0x12;
    EXPECT_EQ(Get(s, KvSetting("DefSettiing")), 1u);
    EXPECT_EQ(Get(s, KvSetting("Pincod")), 0x1234u);

    const TKvcode temic{{1, 2, 3, 4, 5, 6, 7, 8}}, norm{{9, 9, 9, 9, 9, 9, 9, 9}};
    const TKvcode warn{{0xA, 0, 0, 0, 0, 0, 0, 0xB}}, bell{{0xC, 0, 0, 0, 0, 0, 0, 0xD}};
    KvSetSettingBytes(s.KvRdrConfig, KvSetting("SpecCodesTemic"), &temic);
    KvSetSettingBytes(s.KvRdrConfig, KvSetting("SpecCodesTamperNorm"), &norm);
    KvSetSettingBytes(s.KvRdrConfig, KvSetting("SpecCodesTamperWarn"), &warn);
    KvSetSettingBytes(s.KvRdrConfig, KvSetting("KBBellCod"), &bell);
    EXPECT_EQ(raw[12], 1);
    EXPECT_EQ(raw[19], 8);
    EXPECT_EQ(raw[20], 9);
    EXPECT_EQ(raw[28], 0xA);
    EXPECT_EQ(raw[35], 0xB);
    EXPECT_EQ(raw[36], 0xC);
    EXPECT_EQ(raw[43], 0xD);
    EXPECT_EQ(s.KvRdrConfig.SpecCodes.TamperWarn, warn);

    TKvDoorGroupId groups{};
    groups.id[7] = 0xBEEF;
    KvSetSettingBytes(s.KvRdrConfig, KvSetting("SOAADoorGroupId"), &groups);
    EXPECT_EQ(raw[75], 0xEF);
    EXPECT_EQ(raw[76], 0xBE);
}

TEST(RdrSettingsVersion, GetVersionRecordsFirmwareAndOldBoot) {
    TKvRdrSettings s;
    s.KvRdrType.Version = 0x100E0302;
    EXPECT_EQ(s.GetVersion(), "KL-8 USB Multi | fw:3.2 hw:14");
    EXPECT_EQ(s.MjVersion(), 3);
    EXPECT_EQ(s.MnVersion(), 2);
    EXPECT_FALSE(s.OldBoot());
    s.KvRdrType.Version = 0x0F020105;
    EXPECT_EQ(s.GetVersion(), "KL-36 Multi | fw:1.5 hw:2");
    EXPECT_TRUE(s.OldBoot());
    EXPECT_EQ(s.GetVersionShrt(), "KL-36 Multi");
}

// The profile block goes back as the reader holds it while the profiles say the same; bytes no
// profile describes are not the program's to clear.
TEST(RdrSettingsProfileBlock, EncodedAfreshOnlyWhenTheProfilesChange) {
    TKvRdrSettings s;
    auto* block = &s.KvMfProfConfigs.ProfConfigs[0][0];
    block[0] = 4;
    block[1] = 0x98;  // card profile in slot 0
    block[30] = 0x77; // past its keys
    block[97] = 0xC8; // slot 3, never examined
    const TKvMfProfConfigs held = s.KvMfProfConfigs;
    s.DecodeProfileBlock();
    s.PrepareBlocksForWrite();
    EXPECT_EQ(std::memcmp(&s.KvMfProfConfigs, &held, sizeof held), 0);
    EXPECT_EQ(s.KvRdrConfig.DefSettiing, 1);

    TKvCardProf card = s.ProfCard();
    card.NumerBlock = 5;
    s.SetProfCard(card);
    s.PrepareBlocksForWrite();
    const TKvMfProfConfigs fresh = EncodeProfiles(card, {}, {});
    EXPECT_EQ(std::memcmp(&s.KvMfProfConfigs, &fresh, sizeof fresh), 0);

    s.SetLoadDefSett(true);
    s.PrepareBlocksForWrite();
    EXPECT_EQ(s.KvRdrConfig.DefSettiing, 0);
    const TKvMfProfConfigs empty{};
    EXPECT_EQ(std::memcmp(&s.KvMfProfConfigs, &empty, sizeof empty), 0);
}

} // namespace
