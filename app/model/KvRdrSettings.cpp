#include "KvRdrSettings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Wiegand frame length of each TKvWigType, in enumeration order.
constexpr std::uint8_t kWigLengths[] = {26, 32, 34, 42, 50, 58};

} // namespace

TKvRdrSettings::TKvRdrSettings() {
    std::memset(&KvRdrConfig, 0, sizeof KvRdrConfig);
    std::memset(&KvMfProfConfigs, 0, sizeof KvMfProfConfigs);
    std::memset(&KvRdrType, 0, sizeof KvRdrType);
}

std::string TKvRdrSettings::GetVersion() {
    const TKvVersionParts v = SplitVersion(KvRdrType.Version);
    FmjVers = v.major;
    FmnVers = v.minor;
    FoldBoot = FmjVers <= 1;
    return FormatVersion(KvRdrType.Version);
}

TKvWigType TKvRdrSettings::WigType() const {
    const auto* it = std::find(std::begin(kWigLengths), std::end(kWigLengths), KvRdrConfig.WigLeng);
    // A length the program does not offer reads as the first choice.
    return it != std::end(kWigLengths) ? static_cast<TKvWigType>(it - std::begin(kWigLengths))
                                       : TKvWigType::W26;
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

void TKvRdrSettings::SetWigType(TKvWigType v) {
    const auto index = static_cast<std::size_t>(v);
    if (index < std::size(kWigLengths))
        KvRdrConfig.WigLeng = kWigLengths[index];
}
