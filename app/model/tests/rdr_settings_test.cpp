#include "KvRdrSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

struct BitCase {
    std::string name;
    std::size_t offset;
    std::uint8_t mask; // bits of the byte that belong to the setting
    std::function<void(TKvRdrSettings&, unsigned)> set;
    std::function<unsigned(const TKvRdrSettings&)> get;
    std::vector<std::pair<unsigned, std::uint8_t>> stored; // value -> bits it leaves in the byte
};

#define PROP(name, type)                                                                                     \
#name,                                                                                                   \
        [](TKvRdrSettings & s,                                                                               \
           unsigned                                                                                          \
               v) { s.Set##name(static_cast<type>(v)); },                                                    \
                                                       [](const TKvRdrSettings&                              \
                                                              s) { return static_cast<unsigned>(s.name()); }

BitCase Row(std::string name, std::function<void(TKvRdrSettings&, unsigned)> set,
            std::function<unsigned(const TKvRdrSettings&)> get, std::size_t offset, std::uint8_t mask,
            std::vector<std::pair<unsigned, std::uint8_t>> stored) {
    return {std::move(name), offset, mask, std::move(set), std::move(get), std::move(stored)};
}

std::vector<BitCase> BitCases() {
    return {
        Row(PROP(CardMask_Pin, bool), 7, 0x01, {{1, 0x01}}),
        Row(PROP(CardMask_Temic, bool), 7, 0x02, {{1, 0x02}}),
        Row(PROP(CardMask_Hid, bool), 7, 0x04, {{1, 0x04}}),
        Row(PROP(CardMask_Em, bool), 7, 0x08, {{1, 0x08}}),
        Row(PROP(CardMask_Ind, bool), 7, 0x10, {{1, 0x10}}),
        Row(PROP(CardMask_Ctg, bool), 7, 0x20, {{1, 0x20}}),
        Row(PROP(CardMask_Mf, bool), 7, 0x40, {{1, 0x40}}),
        Row(PROP(CardMask_int, bool), 7, 0x80, {{1, 0x80}}),
        Row(PROP(DoorMode, TKvDoorMode), 8, 0x03, {{1, 0x01}, {2, 0x02}}),
        Row(PROP(TrigMode, bool), 8, 0x04, {{1, 0x04}}),
        Row(PROP(SaveKeyMode, bool), 8, 0x08, {{1, 0x08}}),
        Row(PROP(ReleType, TKvReleType), 8, 0x10, {{1, 0x10}}),
        Row(PROP(LockType, TKvLockType), 8, 0x20, {{1, 0x20}}),
        Row(PROP(LongOnBut, bool), 8, 0x40, {{1, 0x00}, {0, 0x40}}),
        Row(PROP(SoundMode, TKvSoundMode), 9, 0x03, {{1, 0x01}, {2, 0x02}}),
        Row(PROP(TemicMode, TKvTemicMode), 9, 0x0C, {{1, 0x04}, {2, 0x08}, {3, 0x0C}}),
        Row(PROP(IndalaType, TKvIndalaType), 9, 0x30, {{1, 0x10}}),
        Row(PROP(TrimMf, bool), 9, 0x40, {{1, 0x40}}),
        Row(PROP(ExtCtg, bool), 9, 0x80, {{1, 0x00}, {0, 0x80}}),
        Row(PROP(StartByte, std::uint8_t), 11, 0x0F, {{1, 0x01}, {15, 0x0F}, {9, 0x09}}),
        Row(PROP(CodeByteInvers, bool), 11, 0x10, {{1, 0x10}}),
        Row(PROP(EntryType, TKvEntryType), 11, 0x20, {{1, 0x20}}),
        Row(PROP(BinDecFormatExtKb, bool), 11, 0x80, {{1, 0x80}}),
        Row(PROP(KBDigitCount, std::uint8_t), 44, 0x1F, {{10, 0x0A}, {15, 0x0F}}),
        Row(PROP(KBBinDecFormat, bool), 44, 0x20, {{1, 0x20}}),
        Row(PROP(KBSendTamperCode, bool), 44, 0x40, {{1, 0x40}}),
        Row(PROP(KBSendBellCode, bool), 44, 0x80, {{1, 0x80}}),
        Row(PROP(SnType, TKvReleType), 46, 0x01, {{1, 0x01}}),
        Row(PROP(SnFunc, TKvLineFunc), 46, 0x0E, {{1, 0x02}, {3, 0x06}}),
        Row(PROP(SynType, TKvReleType), 46, 0x10, {{1, 0x10}}),
        Row(PROP(SynFunc, TKvLineFunc), 46, 0xE0, {{2, 0x40}, {3, 0x60}}),
        Row(PROP(RS485Mode, std::uint8_t), 47, 0x0F, {{10, 0x0A}, {6, 0x06}}),
        Row(PROP(OldPay, bool), 47, 0x10, {{1, 0x10}}),
        Row(PROP(ReversUid, bool), 47, 0x20, {{1, 0x20}}),
        Row(PROP(AddPortMode, TAddPortMode), 47, 0xC0, {{1, 0x40}, {2, 0x80}}),
        Row(PROP(ReleOnKey, bool), 52, 0x01, {{1, 0x01}}),
        Row(PROP(LedOnKey, bool), 52, 0x02, {{1, 0x02}}),
        Row(PROP(BeepOnKey, bool), 52, 0x04, {{1, 0x04}}),
        Row(PROP(CallOn485, bool), 52, 0x08, {{1, 0x08}}),
        Row(PROP(QrMode, std::uint8_t), 52, 0x30, {{1, 0x10}}),
        Row(PROP(CountReRead, std::uint8_t), 52, 0xC0, {{1, 0x40}, {3, 0xC0}}),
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
                c.set(s, value);
                SCOPED_TRACE(c.name + " := " + std::to_string(value) + " over " + std::to_string(background));
                EXPECT_EQ(ByteAt(s, c.offset), (background & ~c.mask) | bits);
                EXPECT_EQ(c.get(s), value);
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
    s.SetLongOnBut(true);
    s.SetExtCtg(true);
    EXPECT_EQ(s.KvRdrConfig.ContrFlag1 & 0x40, 0);
    EXPECT_EQ(s.KvRdrConfig.ContrFlag2 & 0x80, 0);
    s.KvRdrConfig.ContrFlag1 = 0x40;
    s.KvRdrConfig.ContrFlag2 = 0x80;
    EXPECT_FALSE(s.LongOnBut());
    EXPECT_FALSE(s.ExtCtg());
}

struct WideCase {
    const char* name;
    std::function<void(TKvRdrSettings&, unsigned)> set;
    std::function<unsigned(const TKvRdrSettings&)> get;
    unsigned value;
    unsigned readBack;
};

// Values wider than their field are cut to the field, except the start byte and the PIN
// digit count, which store 0 from 16 up.
TEST(RdrSettingsBits, WideValuesTruncateExceptTheZeroingFields) {
    const WideCase cases[] = {
        {PROP(StartByte, std::uint8_t), 16, 0},    {PROP(StartByte, std::uint8_t), 17, 0},
        {PROP(StartByte, std::uint8_t), 255, 0},   {PROP(KBDigitCount, std::uint8_t), 16, 0},
        {PROP(KBDigitCount, std::uint8_t), 31, 0}, {PROP(CountReRead, std::uint8_t), 5, 1},
        {PROP(SnFunc, TKvLineFunc), 9, 1},         {PROP(RS485Mode, std::uint8_t), 17, 1},
        {PROP(DoorMode, TKvDoorMode), 6, 2},
    };
    for (const WideCase& c : cases) {
        TKvRdrSettings s;
        FillConfig(s, 0xFF);
        c.set(s, c.value);
        EXPECT_EQ(c.get(s), c.readBack) << c.name << " := " << c.value;
    }
}

TEST(RdrSettingsBits, DigitCountOfSixteenKeepsTheKeypadFlags) {
    TKvRdrSettings s;
    s.KvRdrConfig.KBSetting.Flag = 0xE7;
    s.SetKBDigitCount(16);
    EXPECT_EQ(s.KvRdrConfig.KBSetting.Flag, 0xE0);
}

TEST(RdrSettingsBits, RS485ModeTenLeavesTheOtherPortBits) {
    TKvRdrSettings s;
    s.SetOldPay(true);
    s.SetReversUid(true);
    s.SetAddPortMode(TAddPortMode::Vcom);
    s.SetRS485Mode(10);
    EXPECT_EQ(s.RS485Mode(), 10);
    EXPECT_TRUE(s.OldPay());
    EXPECT_TRUE(s.ReversUid());
    EXPECT_EQ(s.AddPortMode(), TAddPortMode::Vcom);
    EXPECT_EQ(s.KvRdrConfig.RS485ModeAddPort, 0xBA);
}

TEST(RdrSettingsBits, TrigModeAndBeepOnKeyAreDifferentBytes) {
    TKvRdrSettings s;
    s.SetTrigMode(true);
    EXPECT_FALSE(s.BeepOnKey());
    EXPECT_EQ(s.KvRdrConfig.ContrFlag1, 0x04);
    EXPECT_EQ(s.KvRdrConfig.Flag1, 0x00);
    s.SetBeepOnKey(true);
    s.SetTrigMode(false);
    EXPECT_TRUE(s.BeepOnKey());
    EXPECT_EQ(s.KvRdrConfig.Flag1, 0x04);
}

TEST(RdrSettingsWiegand, LengthsMapBothWays) {
    const std::pair<TKvWigType, std::uint8_t> table[] = {
        {TKvWigType::W26, 26}, {TKvWigType::W32, 32}, {TKvWigType::W34, 34},
        {TKvWigType::W42, 42}, {TKvWigType::W50, 50}, {TKvWigType::W58, 58},
    };
    for (const auto& [type, length] : table) {
        TKvRdrSettings s;
        s.SetWigType(type);
        EXPECT_EQ(s.KvRdrConfig.WigLeng, length);
        EXPECT_EQ(s.WigType(), type);
    }
}

TEST(RdrSettingsWiegand, UnknownLengthReadsW26AndUnknownTypeWritesNothing) {
    TKvRdrSettings s;
    s.KvRdrConfig.WigLeng = 40;
    EXPECT_EQ(s.WigType(), TKvWigType::W26);
    s.SetWigType(static_cast<TKvWigType>(6));
    EXPECT_EQ(s.KvRdrConfig.WigLeng, 40);
    s.SetWigType(TKvWigType::W34);
    EXPECT_EQ(s.KvRdrConfig.WigLeng, 34);
}

struct FieldCase {
    const char* name;
    std::function<void(TKvRdrSettings&, unsigned)> set;
    std::function<unsigned(const TKvRdrSettings&)> get;
    std::size_t offset;
    std::size_t width;
};

// Whole-byte and word settings sit at their offsets, words little-endian.
TEST(RdrSettingsFields, EachFieldSitsAtItsOffset) {
    const FieldCase cases[] = {
        {PROP(AppState, TKvAppState), 0, 1},
        {PROP(Addr, std::uint8_t), 1, 1},
        {PROP(Mode, TKvMode), 4, 1},
        {PROP(LockTime, std::uint8_t), 10, 1},
        {PROP(KBTimeOut, std::uint8_t), 45, 1},
        {PROP(stKey, std::uint8_t), 48, 1},
        {PROP(lenKey, std::uint8_t), 49, 1},
        {PROP(Prefix, std::uint8_t), 50, 1},
        {PROP(Sufix, std::uint8_t), 51, 1},
        {PROP(DelimerSite, std::uint8_t), 53, 1},
        {PROP(TimeOutKBW, std::uint8_t), 54, 1},
        {PROP(TamperStatusTime, std::uint8_t), 55, 1},
        {PROP(SOAAEn, bool), 56, 1},
        {PROP(SOAASiteId, std::uint16_t), 57, 2},
        {PROP(SOAADorId, std::uint16_t), 59, 2},
        {PROP(SOAAExtLockTime, std::uint8_t), 77, 1},
    };
    for (const FieldCase& c : cases) {
        TKvRdrSettings s;
        FillConfig(s, 0x33);
        const unsigned value = c.width == 2 ? 0xA501 : (std::string(c.name) == "SOAAEn" ? 1 : 0xA5);
        c.set(s, value);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get(s), value);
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
    EXPECT_EQ(s.DefSettiing(), 1);
    EXPECT_EQ(s.Pincod(), 0x1234);

    const TKvcode temic{{1, 2, 3, 4, 5, 6, 7, 8}}, norm{{9, 9, 9, 9, 9, 9, 9, 9}};
    const TKvcode warn{{0xA, 0, 0, 0, 0, 0, 0, 0xB}}, bell{{0xC, 0, 0, 0, 0, 0, 0, 0xD}};
    s.SetSpecCodesTemic(temic);
    s.SetSpecCodesTamperNorm(norm);
    s.SetSpecCodesTamperWarn(warn);
    s.SetKBBellCod(bell);
    EXPECT_EQ(raw[12], 1);
    EXPECT_EQ(raw[19], 8);
    EXPECT_EQ(raw[20], 9);
    EXPECT_EQ(raw[28], 0xA);
    EXPECT_EQ(raw[35], 0xB);
    EXPECT_EQ(raw[36], 0xC);
    EXPECT_EQ(raw[43], 0xD);
    EXPECT_EQ(s.SpecCodes().TamperWarn, warn);

    TKvDoorGroupId groups{};
    groups.id[7] = 0xBEEF;
    s.SetSOAADoorGroupId(groups);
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
