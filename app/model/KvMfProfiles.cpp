#include "KvMfProfiles.h"

#include "KvHexText.h"

#include <cstring>

namespace {

enum SlotOffset { kNumerBlock = 0, kHeader = 1, kCryptoKey = 2, kAesKey = 8 };
enum MobOffset { kRssi = 2, kRssiHf = 3, kBle = 4, kTimeLockKey = 5, kQr = 6, kPrcTime = 7 };
constexpr int kCryptoKeyLen = 6;
constexpr int kAesKeyLen = 16;
constexpr int kSlotsExamined = 3;

constexpr std::uint8_t kInUse = 0x80;
enum ProfType : std::uint8_t { kCard = 0, kPayment = 1, kMobile = 2 };
constexpr std::uint8_t kPaymentHeader = 0xA8;
constexpr std::uint8_t kMobileHeaderFixed = 0xC8; // bits 3, 6, 7

std::uint8_t Bit(bool on, int bit) {
    return static_cast<std::uint8_t>(on ? 1u << bit : 0u);
}
bool IsSet(std::uint8_t byte, int bit) {
    return (byte >> bit & 1u) != 0;
}

void PutCard(std::uint8_t* slot, const TKvCardProf& card) {
    slot[kNumerBlock] = card.NumerBlock;
    slot[kHeader] = static_cast<std::uint8_t>(kInUse | Bit(card.IsKeyCryptoB, 0) | Bit(card.IsKeyAesB, 1) |
                                              (static_cast<std::uint8_t>(card.TransfDataType) & 3u) << 3);
    HexCode2Buf(card.CryptoKeyStr, slot + kCryptoKey, kCryptoKeyLen);
    HexCode2Buf(card.AesKeyStr, slot + kAesKey, kAesKeyLen);
}

void PutMobile(std::uint8_t* slot, const TKvMobProf& mob) {
    slot[kHeader] = static_cast<std::uint8_t>(kMobileHeaderFixed | Bit(mob.EnKeyGen, 0) |
                                              Bit(mob.EnKeyWr, 1) | Bit(mob.EnKeyEmis, 2));
    slot[kRssi] = mob.Rssi;
    slot[kRssiHf] = mob.RssiHf;
    slot[kBle] = static_cast<std::uint8_t>(Bit(mob.IsEnHfmode, 0) | Bit(mob.NotEnUnSecur, 1) |
                                           Bit(mob.EnBicEd, 2) | Bit(mob.EnBicIb, 3) | Bit(mob.EnBle, 4));
    slot[kTimeLockKey] = mob.TimeLockKey;
    slot[kQr] =
        static_cast<std::uint8_t>(Bit(mob.EnQr, 0) | Bit(mob.MinHour != 0, 1) | (mob.LiveTime & 0x3Fu) << 2);
    slot[kPrcTime] = mob.PrcTime;
    HexCode2Buf(mob.AesKeyStr, slot + kAesKey, kAesKeyLen);
}

void GetCard(const std::uint8_t* slot, TKvCardProf& card) {
    const std::uint8_t h = slot[kHeader];
    card.IsUsed = true;
    card.IsKeyCryptoB = IsSet(h, 0);
    card.IsKeyAesB = IsSet(h, 1);
    card.TransfDataType = static_cast<TKvTransfDataType>(h >> 3 & 3u);
    card.NumerBlock = slot[kNumerBlock];
    card.CryptoKeyStr = BytesToHexText(slot + kCryptoKey, kCryptoKeyLen);
    card.AesKeyStr = BytesToHexText(slot + kAesKey, kAesKeyLen);
}

void GetMobile(const std::uint8_t* slot, TKvMobProf& mob) {
    const std::uint8_t h = slot[kHeader];
    const std::uint8_t ble = slot[kBle];
    const std::uint8_t qr = slot[kQr];
    mob.IsUsed = true;
    mob.EnKeyGen = IsSet(h, 0);
    mob.EnKeyWr = IsSet(h, 1);
    mob.EnKeyEmis = IsSet(h, 2);
    mob.AesKeyStr = BytesToHexText(slot + kAesKey, kAesKeyLen);
    mob.Rssi = slot[kRssi];
    mob.RssiHf = slot[kRssiHf];
    mob.IsEnHfmode = IsSet(ble, 0);
    mob.NotEnUnSecur = IsSet(ble, 1);
    mob.EnBicEd = IsSet(ble, 2);
    mob.EnBicIb = IsSet(ble, 3);
    mob.EnBle = IsSet(ble, 4);
    mob.TimeLockKey = slot[kTimeLockKey];
    mob.EnQr = IsSet(qr, 0);
    mob.MinHour = IsSet(qr, 1) ? 1 : 0;
    mob.LiveTime = qr >> 2;
    mob.PrcTime = slot[kPrcTime];
}

} // namespace

TKvMfProfConfigs EncodeProfiles(const TKvCardProf& card, const TKvMobProf& mob, const TKvPayProf& pay) {
    TKvMfProfConfigs block;
    std::memset(&block, 0, sizeof block);
    int slot = 0;
    if (mob.IsUsed)
        PutMobile(block.ProfConfigs[slot++], mob);
    if (pay.IsUsed)
        block.ProfConfigs[slot++][kHeader] = kPaymentHeader;
    if (card.IsUsed)
        PutCard(block.ProfConfigs[slot++], card);
    return block;
}

void DecodeProfiles(const TKvMfProfConfigs& block, TKvCardProf& card, TKvMobProf& mob, TKvPayProf& pay) {
    card.IsUsed = false;
    mob.IsUsed = false;
    pay.IsUsed = false;
    for (int i = 0; i < kSlotsExamined; ++i) {
        const std::uint8_t* slot = block.ProfConfigs[i];
        if (!IsSet(slot[kHeader], 7))
            continue;
        switch (slot[kHeader] >> 5 & 3u) {
        case kCard:
            GetCard(slot, card);
            break;
        case kPayment:
            pay.IsUsed = true;
            break;
        case kMobile:
            GetMobile(slot, mob);
            break;
        default: // type 3 is not a profile
            break;
        }
    }
}
