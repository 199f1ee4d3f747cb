// A reader's configuration as the program holds it: the three reader records, the decoded
// profiles, and one typed property per setting of the setting table.
#pragma once

#include "KvMfProfiles.h"
#include "KvRdrIdentity.h"
#include "KvRdrLayout.h"
#include "KvRdrSettingTable.h"

#include <cstdint>
#include <string>

class TKvRdrSettings {
public:
    TKvRdrSettings();

    TKvRdrConfig KvRdrConfig;
    TKvMfProfConfigs KvMfProfConfigs;
    TKvRdrType KvRdrType;

    // Identification, formatted for display. GetVersion also records the firmware version.
    std::string GetSerNumber() const { return FormatSerNumber(KvRdrType.SerNumber); }
    std::string GetVersion();
    std::string GetVersionShrt() const { return KvModelName(SplitVersion(KvRdrType.Version).model); }
    TKvFuncFlag GetFuncFlag() const { return SplitFuncFlag(KvRdrType.FuncFlag); }
    std::uint8_t MjVersion() const { return FmjVers; }
    std::uint8_t MnVersion() const { return FmnVers; }
    bool OldBoot() const { return FoldBoot; }

    bool LoadDefSett() const { return FLoadDefSett; }
    void SetLoadDefSett(bool v) { FLoadDefSett = v; }

    // Profile block <-> decoded profiles. The block is encoded afresh only when the profiles
    // say something other than what it holds, so that bytes they do not describe (the later
    // slots, unused bits) stay as the reader keeps them.
    void EncodeProfileBlock();
    void DecodeProfileBlock() { DecodeProfiles(KvMfProfConfigs, FCardProf, FMobProf, FPayProf); }
    // Both blocks as a write sends them: with the ordinary-write mark and the profiles encoded,
    // or, with LoadDefSett, the factory-reset mark and an empty profile block.
    void PrepareBlocksForWrite();

// Each setting of the table as a typed property over its bits.
#define KV_RDR_SETTING(type, name)                                                                           \
    type name() const {                                                                                      \
        return static_cast<type>(KvSettingGet(KvRdrConfig, KvSetting(#name)));                               \
    }                                                                                                        \
    void Set##name(type v) {                                                                                 \
        KvSettingSet(KvRdrConfig, KvSetting(#name), static_cast<unsigned>(v));                               \
    }
#define KV_RDR_SETTING_BYTES(type, name)                                                                     \
    type name() const {                                                                                      \
        return SettingBytes<type>(KvSetting(#name));                                                         \
    }                                                                                                        \
    void Set##name(const type& v) {                                                                          \
        SetSettingBytes(KvSetting(#name), v);                                                                \
    }

    KV_RDR_SETTING(TKvAppState, AppState)
    KV_RDR_SETTING(std::uint8_t, Addr)
    KV_RDR_SETTING(TKvMode, Mode)
    KV_RDR_SETTING(TKvWigType, WigType)
    std::uint8_t DefSettiing() const {
        return static_cast<std::uint8_t>(KvSettingGet(KvRdrConfig, KvSetting("DefSettiing")));
    }
    std::uint16_t Pincod() const {
        return static_cast<std::uint16_t>(KvSettingGet(KvRdrConfig, KvSetting("Pincod")));
    }

    KV_RDR_SETTING(bool, CardMask_Pin)
    KV_RDR_SETTING(bool, CardMask_Temic)
    KV_RDR_SETTING(bool, CardMask_Hid)
    KV_RDR_SETTING(bool, CardMask_Em)
    KV_RDR_SETTING(bool, CardMask_Ind)
    KV_RDR_SETTING(bool, CardMask_Ctg)
    KV_RDR_SETTING(bool, CardMask_Mf)
    KV_RDR_SETTING(bool, CardMask_int)

    KV_RDR_SETTING(std::uint8_t, CountReRead)

    KV_RDR_SETTING(TKvDoorMode, DoorMode)
    KV_RDR_SETTING(bool, TrigMode)
    KV_RDR_SETTING(bool, SaveKeyMode)
    KV_RDR_SETTING(TKvReleType, ReleType)
    KV_RDR_SETTING(TKvLockType, LockType)
    KV_RDR_SETTING(bool, LongOnBut)

    KV_RDR_SETTING(TKvSoundMode, SoundMode)
    KV_RDR_SETTING(TKvTemicMode, TemicMode)
    KV_RDR_SETTING(TKvIndalaType, IndalaType)
    KV_RDR_SETTING(bool, TrimMf)
    KV_RDR_SETTING(bool, ExtCtg)

    KV_RDR_SETTING(std::uint8_t, LockTime)

    KV_RDR_SETTING(std::uint8_t, StartByte)
    KV_RDR_SETTING(bool, CodeByteInvers)
    KV_RDR_SETTING(TKvEntryType, EntryType)
    KV_RDR_SETTING(bool, BinDecFormatExtKb)

    KV_RDR_SETTING(std::uint8_t, TamperStatusTime)

    TKvSpecCodes SpecCodes() const {
        return KvRdrConfig.SpecCodes;
    }
    void SetSpecCodes(const TKvSpecCodes& v) {
        KvRdrConfig.SpecCodes = v;
    }
    KV_RDR_SETTING_BYTES(TKvcode, SpecCodesTemic)
    KV_RDR_SETTING_BYTES(TKvcode, SpecCodesTamperNorm)
    KV_RDR_SETTING_BYTES(TKvcode, SpecCodesTamperWarn)
    KV_RDR_SETTING_BYTES(TKvcode, KBBellCod)

    KV_RDR_SETTING(std::uint8_t, KBDigitCount)
    KV_RDR_SETTING(bool, KBBinDecFormat)
    KV_RDR_SETTING(bool, KBSendTamperCode)
    KV_RDR_SETTING(bool, KBSendBellCode)
    KV_RDR_SETTING(std::uint8_t, KBTimeOut)

    KV_RDR_SETTING(TKvReleType, SnType)
    KV_RDR_SETTING(TKvLineFunc, SnFunc)
    KV_RDR_SETTING(TKvReleType, SynType)
    KV_RDR_SETTING(TKvLineFunc, SynFunc)

    // 0-10; the enumeration names only the first six values.
    KV_RDR_SETTING(std::uint8_t, RS485Mode)
    KV_RDR_SETTING(bool, OldPay)
    KV_RDR_SETTING(bool, ReversUid)
    KV_RDR_SETTING(std::uint8_t, QrMode)
    KV_RDR_SETTING(TAddPortMode, AddPortMode)

    KV_RDR_SETTING(std::uint8_t, stKey)
    KV_RDR_SETTING(std::uint8_t, lenKey)
    KV_RDR_SETTING(std::uint8_t, Prefix)
    KV_RDR_SETTING(std::uint8_t, Sufix)
    KV_RDR_SETTING(std::uint8_t, DelimerSite)
    KV_RDR_SETTING(std::uint8_t, TimeOutKBW)

    KV_RDR_SETTING(bool, ReleOnKey)
    KV_RDR_SETTING(bool, LedOnKey)
    KV_RDR_SETTING(bool, BeepOnKey)
    KV_RDR_SETTING(bool, CallOn485)

    KV_RDR_SETTING(bool, SOAAEn)
    KV_RDR_SETTING(std::uint16_t, SOAASiteId)
    KV_RDR_SETTING(std::uint16_t, SOAADorId)
    KV_RDR_SETTING_BYTES(TKvDoorGroupId, SOAADoorGroupId)
    KV_RDR_SETTING(std::uint8_t, SOAAExtLockTime)

#undef KV_RDR_SETTING
#undef KV_RDR_SETTING_BYTES

    TKvCardProf ProfCard() const {
        return FCardProf;
    }
    void SetProfCard(const TKvCardProf& v) {
        FCardProf = v;
    }
    TKvMobProf ProfMob() const {
        return FMobProf;
    }
    void SetProfMob(const TKvMobProf& v) {
        FMobProf = v;
    }
    TKvPayProf ProfPay() const {
        return FPayProf;
    }
    void SetProfPay(const TKvPayProf& v) {
        FPayProf = v;
    }

protected:
    bool FLoadDefSett = false;
    bool FoldBoot = false;
    std::uint8_t FmjVers = 0;
    std::uint8_t FmnVers = 0;
    TKvCardProf FCardProf;
    TKvMobProf FMobProf;
    TKvPayProf FPayProf;

private:
    template <typename T> T SettingBytes(const TKvSettingRow& row) const {
        T v;
        KvSettingBytes(KvRdrConfig, row, &v);
        return v;
    }
    template <typename T> void SetSettingBytes(const TKvSettingRow& row, const T& v) {
        KvSetSettingBytes(KvRdrConfig, row, &v);
    }
};
