// Card emission: bring a MIFARE Classic or Plus card to the wanted security level and keys
// and write the one data block the reader's card profile reads.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "KvMfCardClass.h"
#include "KvReaderApi.h"
#include "KvReaderApiBase.h"

namespace {

constexpr int PhaseAttempts = 2;
// The card is left alone this long before it is selected again as a Classic card.
constexpr std::chrono::milliseconds ClassicSettlePause{500};

constexpr std::uint8_t WritePerso = 0xA8;
constexpr std::uint8_t CommitPerso = 0xAA;
constexpr std::uint8_t IsoStatusOk = 0x90;
constexpr int IsoBufferSize = 256;
constexpr std::uint16_t CardMasterKey = 0x9000;
constexpr std::uint16_t CardConfigurationKey = 0x9001;
constexpr std::uint16_t Level2SwitchKey = 0x9002;
constexpr std::uint16_t Level3SwitchKey = 0x9003;
constexpr std::uint16_t Sl1AuthenticationKey = 0x9004;
constexpr std::uint16_t FirstSectorKey = 0x4000;
constexpr std::uint8_t SectorTrailerAccess[4] = {0xFF, 0x07, 0x80, 0x69};
constexpr std::uint8_t WriteFlagsAes = 2;
constexpr std::uint8_t WriteFlagsClassic = 0;

using TAesKey = std::uint8_t[16];
using TCryptoKey = std::uint8_t[6];

struct TPersoStep {
    std::uint16_t keyNumber;
    bool keyB;
    bool checked;
};

} // namespace

bool TKvReaderBase::Emission(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                             std::uint8_t DevAddress, const TcardData& CardData,
                             const TEmissionData& EmissionData) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    TcardData card = CardData;
    card.SwitchSL0_Sl1 = false;
    card.SwitchSL1_Sl3 = false;
    // Selecting the card again clears its classification; the phases go by what it was.
    const TMfSecLevelType level = CardData.SecLevel;
    const auto& e = EmissionData;
    const auto [S, T] = MfSectorOf(e.block);
    const TPKV_ENDPOINT endpoint{EndpointType, EndPointAddress.constData()};

    TAesKey aesKey{}, targetAesA{}, targetAesB{};
    TCryptoKey cryptoKey{}, targetCryptoA{}, targetCryptoB{};
    HexStringToArray(e.AesKey, aesKey, sizeof aesKey);
    HexStringToArray(e.TargetAesKeyA, targetAesA, sizeof targetAesA);
    HexStringToArray(e.TargetAesKeyB, targetAesB, sizeof targetAesB);
    HexStringToArray(e.CryptoKey, cryptoKey, sizeof cryptoKey);
    HexStringToArray(e.TargetCryptoKeyA, targetCryptoA, sizeof targetCryptoA);
    HexStringToArray(e.TargetCryptoKeyB, targetCryptoB, sizeof targetCryptoB);

    const auto blockData = [&] {
        std::uint8_t data[16] = {};
        if (e.CopyUid)
            std::memcpy(data, card.Uid, sizeof card.Uid);
        else
            HexStringToArray(e.Data, data, sizeof data);
        return std::vector<std::uint8_t>(data, data + sizeof data);
    };
    const auto isoExchange = [&](const std::vector<std::uint8_t>& command) {
        std::uint8_t answer[IsoBufferSize] = {};
        std::int32_t length = 0;
        const bool sent = Store(KvSdk.KV_Iso_Exchange(&endpoint, DevAddress, command.data(),
                                                      static_cast<std::int32_t>(command.size()), answer,
                                                      IsoBufferSize, &length));
        return sent && length > 0 && answer[0] == IsoStatusOk;
    };
    const auto selectIso = [&] {
        return card.RatsOk || (Iso_Ras(EndpointType, EndPointAddress, DevAddress, card, true) && card.RatsOk);
    };

    // Phase 1: personalise a level 0 card; the commit takes it to level 1.
    if (level == LT_Sl0) {
        const TPersoStep steps[] = {
            {CardMasterKey, false, true},
            {CardConfigurationKey, false, true},
            {Level2SwitchKey, false, false},
            {Level3SwitchKey, false, true},
            {Sl1AuthenticationKey, false, true},
            {static_cast<std::uint16_t>(FirstSectorKey + 2 * S), false, true},
            {static_cast<std::uint16_t>(FirstSectorKey + 2 * S + 1), true, true},
        };
        bool done = false;
        for (int attempt = 0; attempt < PhaseAttempts && !done; ++attempt) {
            if (!selectIso())
                return false;
            done = true;
            for (const auto& step : steps) {
                std::vector<std::uint8_t> command{WritePerso,
                                                  static_cast<std::uint8_t>(step.keyNumber & 0xFF),
                                                  static_cast<std::uint8_t>(step.keyNumber >> 8)};
                const std::uint8_t* key = step.keyB ? targetAesB : targetAesA;
                command.insert(command.end(), key, key + sizeof(TAesKey));
                if (!isoExchange(command) && step.checked) {
                    done = false;
                    break;
                }
            }
            done = done && isoExchange({CommitPerso});
            if (!done)
                card.RatsOk = false;
        }
        if (!done)
            return false;
        card.SwitchSL0_Sl1 = true;
        card.RatsOk = false;
    }

    // Phase 2: a level 1 card that is to end in level 3 switches with the switch key.
    if ((level == LT_Sl1 || card.SwitchSL0_Sl1) && e.MfTargetLevel == Tl_SL3) {
        for (int attempt = 0; attempt < PhaseAttempts && !card.SwitchSL1_Sl3; ++attempt) {
            if (!card.RatsOk && !Iso_Ras(EndpointType, EndPointAddress, DevAddress, card, true))
                return false;
            card.RatsOk = false;
            if (Store(
                    KvSdk.KV_Iso_Auth(&endpoint, DevAddress, Level3SwitchKey, targetAesA, sizeof targetAesA)))
                card.SwitchSL1_Sl3 = true;
        }
        if (!card.SwitchSL1_Sl3)
            return false;
    }

    // Phase 3: write at level 3 with the sector's AES key A.
    if (level == LT_Sl3 || card.SwitchSL1_Sl3) {
        const std::uint8_t* key = level == LT_Sl3 ? aesKey : targetAesA;
        const auto sectorKey = static_cast<std::uint16_t>(FirstSectorKey + 2 * S);
        for (int attempt = 0; attempt < PhaseAttempts; ++attempt) {
            if (!card.RatsOk && !Iso_Ras(EndpointType, EndPointAddress, DevAddress, card, true))
                return false;
            const auto data = blockData();
            if (Store(KvSdk.KV_Iso_Auth(&endpoint, DevAddress, sectorKey, key, sizeof(TAesKey))) &&
                Store(KvSdk.KV_MF_WriteBlock(&endpoint, DevAddress, e.block, WriteFlagsAes, data.data(),
                                             static_cast<std::int32_t>(data.size()))))
                return true;
            card.RatsOk = false;
        }
        return false;
    }

    // Phase 4: write as a MIFARE Classic card, and put the target keys in the sector trailer.
    std::this_thread::sleep_for(ClassicSettlePause);
    card.RasOk = false;
    if (level != LT_Classic && e.MfTargetLevel != Tl_SL1)
        return false;
    for (int attempt = 0; attempt < PhaseAttempts; ++attempt) {
        if (!card.RasOk && !(Iso_Ras(EndpointType, EndPointAddress, DevAddress, card, false) && card.RasOk))
            return false;
        const auto data = blockData();
        bool ok = Store(KvSdk.KV_MF_AuthorizeClassic(&endpoint, DevAddress, e.block, e.IsCryptoB ? 1 : 0,
                                                     cryptoKey)) &&
                  Store(KvSdk.KV_MF_WriteBlock(&endpoint, DevAddress, e.block, WriteFlagsClassic, data.data(),
                                               static_cast<std::int32_t>(data.size())));
        if (ok && e.CryptoKey != e.TargetCryptoKeyA) {
            std::uint8_t trailer[16];
            std::memcpy(trailer, targetCryptoA, sizeof targetCryptoA);
            std::memcpy(trailer + 6, SectorTrailerAccess, sizeof SectorTrailerAccess);
            std::memcpy(trailer + 10, targetCryptoB, sizeof targetCryptoB);
            ok = Store(
                KvSdk.KV_MF_WriteBlock(&endpoint, DevAddress, T, WriteFlagsClassic, trailer, sizeof trailer));
        }
        if (ok)
            return true;
        card.RasOk = false;
    }
    return false;
}
