// A reader's configuration as the program holds it: the three reader records and the decoded
// profiles. Settings are reached through the setting table (KvSettingGet/KvSettingSet by name).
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
};
