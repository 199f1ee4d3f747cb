/*
 * Holds a reader's raw records and turns them into display values and back. The constructor zeroes
 * the three records. GetVersion derives the firmware numbers from the identification record. The
 * write preparation either clears the profile block or re-encodes it from the edited profiles.
 */
#include "KvRdrSettings.h"

#include <cstring>

TKvRdrSettings::TKvRdrSettings() {
    std::memset(&KvRdrConfig, 0, sizeof KvRdrConfig);
    std::memset(&KvMfProfConfigs, 0, sizeof KvMfProfConfigs);
    std::memset(&KvRdrType, 0, sizeof KvRdrType);
}

std::string TKvRdrSettings::GetVersion() {
    const TKvVersionParts v = SplitVersion(KvRdrType.Version);
    FmjVers = v.major;
    FmnVers = v.minor;
    // Major version 0 or 1 counts as old boot; 2 and above do not.
    FoldBoot = FmjVers <= 1;
    return FormatVersion(KvRdrType.Version);
}

void TKvRdrSettings::EncodeProfileBlock() {
    TKvCardProf card;
    TKvMobProf mob;
    TKvPayProf pay;
    DecodeProfiles(KvMfProfConfigs, card, mob, pay);
    const TKvMfProfConfigs held = EncodeProfiles(card, mob, pay);
    const TKvMfProfConfigs wanted = EncodeProfiles(FCardProf, FMobProf, FPayProf);
    if (std::memcmp(&held, &wanted, sizeof wanted) != 0)
        KvMfProfConfigs = wanted;
}

void TKvRdrSettings::PrepareBlocksForWrite() {
    if (FLoadDefSett) {
        KvRdrConfig.DefSettiing = 0;
        std::memset(&KvMfProfConfigs, 0, sizeof KvMfProfConfigs);
    } else {
        KvRdrConfig.DefSettiing = 1;
        EncodeProfileBlock();
    }
}
