// A reader's configuration as the program holds it: the three reader records, the decoded
// profiles, and one typed property per setting over the fields and bit ranges.
#pragma once

#include "KvMfProfiles.h"
#include "KvRdrBits.h"
#include "KvRdrIdentity.h"
#include "KvRdrLayout.h"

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

    TKvAppState AppState() const { return static_cast<TKvAppState>(KvRdrConfig.AppState); }
    void SetAppState(TKvAppState v) { KvRdrConfig.AppState = static_cast<std::uint8_t>(v); }
    std::uint8_t Addr() const { return KvRdrConfig.Addr; }
    void SetAddr(std::uint8_t v) { KvRdrConfig.Addr = v; }
    TKvMode Mode() const { return static_cast<TKvMode>(KvRdrConfig.Mode); }
    void SetMode(TKvMode v) { KvRdrConfig.Mode = static_cast<std::uint8_t>(v); }
    TKvWigType WigType() const;
    void SetWigType(TKvWigType v);
    std::uint8_t DefSettiing() const { return KvRdrConfig.DefSettiing; }
    std::uint16_t Pincod() const { return KvRdrConfig.Pin; }

    bool CardMask_Pin() const { return Bit(KvBits::CardMask_Pin); }
    void SetCardMask_Pin(bool v) { SetBit(KvBits::CardMask_Pin, v); }
    bool CardMask_Temic() const { return Bit(KvBits::CardMask_Temic); }
    void SetCardMask_Temic(bool v) { SetBit(KvBits::CardMask_Temic, v); }
    bool CardMask_Hid() const { return Bit(KvBits::CardMask_Hid); }
    void SetCardMask_Hid(bool v) { SetBit(KvBits::CardMask_Hid, v); }
    bool CardMask_Em() const { return Bit(KvBits::CardMask_Em); }
    void SetCardMask_Em(bool v) { SetBit(KvBits::CardMask_Em, v); }
    bool CardMask_Ind() const { return Bit(KvBits::CardMask_Ind); }
    void SetCardMask_Ind(bool v) { SetBit(KvBits::CardMask_Ind, v); }
    bool CardMask_Ctg() const { return Bit(KvBits::CardMask_Ctg); }
    void SetCardMask_Ctg(bool v) { SetBit(KvBits::CardMask_Ctg, v); }
    bool CardMask_Mf() const { return Bit(KvBits::CardMask_Mf); }
    void SetCardMask_Mf(bool v) { SetBit(KvBits::CardMask_Mf, v); }
    bool CardMask_int() const { return Bit(KvBits::CardMask_int); }
    void SetCardMask_int(bool v) { SetBit(KvBits::CardMask_int, v); }

    std::uint8_t CountReRead() const { return Bits(KvBits::CountReRead); }
    void SetCountReRead(std::uint8_t v) { SetBits(KvBits::CountReRead, v); }

    TKvDoorMode DoorMode() const { return static_cast<TKvDoorMode>(Bits(KvBits::DoorMode)); }
    void SetDoorMode(TKvDoorMode v) { SetBits(KvBits::DoorMode, static_cast<unsigned>(v)); }
    bool TrigMode() const { return Bit(KvBits::TrigMode); }
    void SetTrigMode(bool v) { SetBit(KvBits::TrigMode, v); }
    bool SaveKeyMode() const { return Bit(KvBits::SaveKeyMode); }
    void SetSaveKeyMode(bool v) { SetBit(KvBits::SaveKeyMode, v); }
    TKvReleType ReleType() const { return static_cast<TKvReleType>(Bits(KvBits::ReleType)); }
    void SetReleType(TKvReleType v) { SetBits(KvBits::ReleType, static_cast<unsigned>(v)); }
    TKvLockType LockType() const { return static_cast<TKvLockType>(Bits(KvBits::LockType)); }
    void SetLockType(TKvLockType v) { SetBits(KvBits::LockType, static_cast<unsigned>(v)); }
    bool LongOnBut() const { return Bit(KvBits::LongOnBut); }
    void SetLongOnBut(bool v) { SetBit(KvBits::LongOnBut, v); }

    TKvSoundMode SoundMode() const { return static_cast<TKvSoundMode>(Bits(KvBits::SoundMode)); }
    void SetSoundMode(TKvSoundMode v) { SetBits(KvBits::SoundMode, static_cast<unsigned>(v)); }
    TKvTemicMode TemicMode() const { return static_cast<TKvTemicMode>(Bits(KvBits::TemicMode)); }
    void SetTemicMode(TKvTemicMode v) { SetBits(KvBits::TemicMode, static_cast<unsigned>(v)); }
    TKvIndalaType IndalaType() const { return static_cast<TKvIndalaType>(Bits(KvBits::IndalaType)); }
    void SetIndalaType(TKvIndalaType v) { SetBits(KvBits::IndalaType, static_cast<unsigned>(v)); }
    bool TrimMf() const { return Bit(KvBits::TrimMf); }
    void SetTrimMf(bool v) { SetBit(KvBits::TrimMf, v); }
    bool ExtCtg() const { return Bit(KvBits::ExtCtg); }
    void SetExtCtg(bool v) { SetBit(KvBits::ExtCtg, v); }

    std::uint8_t LockTime() const { return KvRdrConfig.LockTime; }
    void SetLockTime(std::uint8_t v) { KvRdrConfig.LockTime = v; }

    std::uint8_t StartByte() const { return Bits(KvBits::StartByte); }
    void SetStartByte(std::uint8_t v) { SetBits(KvBits::StartByte, v); }
    bool CodeByteInvers() const { return Bit(KvBits::CodeByteInvers); }
    void SetCodeByteInvers(bool v) { SetBit(KvBits::CodeByteInvers, v); }
    TKvEntryType EntryType() const { return static_cast<TKvEntryType>(Bits(KvBits::EntryType)); }
    void SetEntryType(TKvEntryType v) { SetBits(KvBits::EntryType, static_cast<unsigned>(v)); }
    bool BinDecFormatExtKb() const { return Bit(KvBits::BinDecFormatExtKb); }
    void SetBinDecFormatExtKb(bool v) { SetBit(KvBits::BinDecFormatExtKb, v); }

    std::uint8_t TamperStatusTime() const { return KvRdrConfig.Flag4; }
    void SetTamperStatusTime(std::uint8_t v) { KvRdrConfig.Flag4 = v; }

    TKvSpecCodes SpecCodes() const { return KvRdrConfig.SpecCodes; }
    void SetSpecCodes(const TKvSpecCodes& v) { KvRdrConfig.SpecCodes = v; }
    TKvcode SpecCodesTemic() const { return KvRdrConfig.SpecCodes.Temic; }
    void SetSpecCodesTemic(const TKvcode& v) { KvRdrConfig.SpecCodes.Temic = v; }
    TKvcode SpecCodesTamperNorm() const { return KvRdrConfig.SpecCodes.TamperNorm; }
    void SetSpecCodesTamperNorm(const TKvcode& v) { KvRdrConfig.SpecCodes.TamperNorm = v; }
    TKvcode SpecCodesTamperWarn() const { return KvRdrConfig.SpecCodes.TamperWarn; }
    void SetSpecCodesTamperWarn(const TKvcode& v) { KvRdrConfig.SpecCodes.TamperWarn = v; }
    TKvcode KBBellCod() const { return KvRdrConfig.KBSetting.BellCod; }
    void SetKBBellCod(const TKvcode& v) { KvRdrConfig.KBSetting.BellCod = v; }

    std::uint8_t KBDigitCount() const { return Bits(KvBits::KBDigitCount); }
    void SetKBDigitCount(std::uint8_t v) { SetBits(KvBits::KBDigitCount, v); }
    bool KBBinDecFormat() const { return Bit(KvBits::KBBinDecFormat); }
    void SetKBBinDecFormat(bool v) { SetBit(KvBits::KBBinDecFormat, v); }
    bool KBSendTamperCode() const { return Bit(KvBits::KBSendTamperCode); }
    void SetKBSendTamperCode(bool v) { SetBit(KvBits::KBSendTamperCode, v); }
    bool KBSendBellCode() const { return Bit(KvBits::KBSendBellCode); }
    void SetKBSendBellCode(bool v) { SetBit(KvBits::KBSendBellCode, v); }
    std::uint8_t KBTimeOut() const { return KvRdrConfig.KBSetting.TimeOut; }
    void SetKBTimeOut(std::uint8_t v) { KvRdrConfig.KBSetting.TimeOut = v; }

    TKvReleType SnType() const { return static_cast<TKvReleType>(Bits(KvBits::SnType)); }
    void SetSnType(TKvReleType v) { SetBits(KvBits::SnType, static_cast<unsigned>(v)); }
    TKvLineFunc SnFunc() const { return static_cast<TKvLineFunc>(Bits(KvBits::SnFunc)); }
    void SetSnFunc(TKvLineFunc v) { SetBits(KvBits::SnFunc, static_cast<unsigned>(v)); }
    TKvReleType SynType() const { return static_cast<TKvReleType>(Bits(KvBits::SynType)); }
    void SetSynType(TKvReleType v) { SetBits(KvBits::SynType, static_cast<unsigned>(v)); }
    TKvLineFunc SynFunc() const { return static_cast<TKvLineFunc>(Bits(KvBits::SynFunc)); }
    void SetSynFunc(TKvLineFunc v) { SetBits(KvBits::SynFunc, static_cast<unsigned>(v)); }

    // 0-10; the enumeration names only the first six values.
    std::uint8_t RS485Mode() const { return Bits(KvBits::RS485Mode); }
    void SetRS485Mode(std::uint8_t v) { SetBits(KvBits::RS485Mode, v); }
    bool OldPay() const { return Bit(KvBits::OldPay); }
    void SetOldPay(bool v) { SetBit(KvBits::OldPay, v); }
    bool ReversUid() const { return Bit(KvBits::ReversUid); }
    void SetReversUid(bool v) { SetBit(KvBits::ReversUid, v); }
    std::uint8_t QrMode() const { return Bits(KvBits::QrMode); }
    void SetQrMode(std::uint8_t v) { SetBits(KvBits::QrMode, v); }
    TAddPortMode AddPortMode() const { return static_cast<TAddPortMode>(Bits(KvBits::AddPortMode)); }
    void SetAddPortMode(TAddPortMode v) { SetBits(KvBits::AddPortMode, static_cast<unsigned>(v)); }

    std::uint8_t stKey() const { return KvRdrConfig.stKey; }
    void SetstKey(std::uint8_t v) { KvRdrConfig.stKey = v; }
    std::uint8_t lenKey() const { return KvRdrConfig.lenKey; }
    void SetlenKey(std::uint8_t v) { KvRdrConfig.lenKey = v; }
    std::uint8_t Prefix() const { return KvRdrConfig.Prefix; }
    void SetPrefix(std::uint8_t v) { KvRdrConfig.Prefix = v; }
    std::uint8_t Sufix() const { return KvRdrConfig.Sufix; }
    void SetSufix(std::uint8_t v) { KvRdrConfig.Sufix = v; }
    std::uint8_t DelimerSite() const { return KvRdrConfig.DelimerSiteNum; }
    void SetDelimerSite(std::uint8_t v) { KvRdrConfig.DelimerSiteNum = v; }
    std::uint8_t TimeOutKBW() const { return KvRdrConfig.TimeOutKBW; }
    void SetTimeOutKBW(std::uint8_t v) { KvRdrConfig.TimeOutKBW = v; }

    bool ReleOnKey() const { return Bit(KvBits::ReleOnKey); }
    void SetReleOnKey(bool v) { SetBit(KvBits::ReleOnKey, v); }
    bool LedOnKey() const { return Bit(KvBits::LedOnKey); }
    void SetLedOnKey(bool v) { SetBit(KvBits::LedOnKey, v); }
    bool BeepOnKey() const { return Bit(KvBits::BeepOnKey); }
    void SetBeepOnKey(bool v) { SetBit(KvBits::BeepOnKey, v); }
    bool CallOn485() const { return Bit(KvBits::CallOn485); }
    void SetCallOn485(bool v) { SetBit(KvBits::CallOn485, v); }

    bool SOAAEn() const { return KvRdrConfig.SOAASetting.EnSoaa != 0; }
    void SetSOAAEn(bool v) { KvRdrConfig.SOAASetting.EnSoaa = v ? 1 : 0; }
    std::uint16_t SOAASiteId() const { return KvRdrConfig.SOAASetting.SiteId; }
    void SetSOAASiteId(std::uint16_t v) { KvRdrConfig.SOAASetting.SiteId = v; }
    std::uint16_t SOAADorId() const { return KvRdrConfig.SOAASetting.DorId; }
    void SetSOAADorId(std::uint16_t v) { KvRdrConfig.SOAASetting.DorId = v; }
    TKvDoorGroupId SOAADoorGroupId() const { return KvRdrConfig.SOAASetting.DoorGroupId; }
    void SetSOAADoorGroupId(const TKvDoorGroupId& v) { KvRdrConfig.SOAASetting.DoorGroupId = v; }
    std::uint8_t SOAAExtLockTime() const { return KvRdrConfig.SOAASetting.ExtLockTime; }
    void SetSOAAExtLockTime(std::uint8_t v) { KvRdrConfig.SOAASetting.ExtLockTime = v; }

    TKvCardProf ProfCard() const { return FCardProf; }
    void SetProfCard(const TKvCardProf& v) { FCardProf = v; }
    TKvMobProf ProfMob() const { return FMobProf; }
    void SetProfMob(const TKvMobProf& v) { FMobProf = v; }
    TKvPayProf ProfPay() const { return FPayProf; }
    void SetProfPay(const TKvPayProf& v) { FPayProf = v; }

protected:
    bool FLoadDefSett = false;
    bool FoldBoot = false;
    std::uint8_t FmjVers = 0;
    std::uint8_t FmnVers = 0;
    TKvCardProf FCardProf;
    TKvMobProf FMobProf;
    TKvPayProf FPayProf;

private:
    std::uint8_t Bits(const TKvBitRange& r) const {
        return static_cast<std::uint8_t>(ReadBits(KvRdrConfig, r));
    }
    void SetBits(const TKvBitRange& r, unsigned v) { WriteBits(KvRdrConfig, r, v); }
    bool Bit(const TKvBitRange& r) const { return ReadBits(KvRdrConfig, r) != 0; }
    void SetBit(const TKvBitRange& r, bool v) { WriteBits(KvRdrConfig, r, v ? 1u : 0u); }
};
