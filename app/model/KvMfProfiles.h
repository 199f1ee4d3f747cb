// The card, mobile and payment profiles and their encoding in the profile block.
#pragma once

#include "KvRdrLayout.h"

#include <cstdint>
#include <string>

struct TKvCardProf {
    bool IsUsed = false;
    bool IsKeyCryptoB = false;
    bool IsKeyAesB = false;
    TKvTransfDataType TransfDataType = TKvTransfDataType::DataAndUid;
    std::uint8_t NumerBlock = 0;
    std::string CryptoKeyStr; // 12 hexadecimal digits, typed order
    std::string AesKeyStr;    // 32 hexadecimal digits, typed order
    friend bool operator==(const TKvCardProf&, const TKvCardProf&) = default;
};

struct TKvMobProf {
    bool IsUsed = false;
    bool EnKeyGen = false;
    bool EnKeyWr = false;
    bool EnKeyEmis = false;
    std::string AesKeyStr;
    std::uint8_t Rssi = 0;
    std::uint8_t RssiHf = 0;
    bool IsEnHfmode = false;
    bool NotEnUnSecur = false;
    bool EnBicEd = false;
    bool EnBicIb = false;
    bool EnBle = false;
    std::uint8_t TimeLockKey = 0;
    bool EnQr = false;
    std::uint8_t MinHour = 0;  // 0 minutes, otherwise hours; only zero or not is stored
    std::uint8_t LiveTime = 0; // 0-63
    std::uint8_t PrcTime = 0;
    friend bool operator==(const TKvMobProf&, const TKvMobProf&) = default;
};

struct TKvPayProf {
    bool IsUsed = false;
    friend bool operator==(const TKvPayProf&, const TKvPayProf&) = default;
};

// Slots are filled from slot 0 in the fixed order mobile, payment, card, each only when in
// use; the rest of the block is zero.
TKvMfProfConfigs EncodeProfiles(const TKvCardProf& card, const TKvMobProf& mob, const TKvPayProf& pay);

// Examines slots 0-2 only; a later slot of the same type overwrites an earlier one.
void DecodeProfiles(const TKvMfProfConfigs& block, TKvCardProf& card, TKvMobProf& mob, TKvPayProf& pay);
