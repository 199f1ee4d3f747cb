#include "KvRdrIdentity.h"

#include "KvHexText.h"

#include <algorithm>

const std::array<const char*, KvFuncFlagNameCount> KvFuncFlagNames = {
    "HID_EM", "Temic", "Indala_Cotag", "MF",     "Inf_Leg_Ins", "NFC",       "NFC_PAY",
    "BLE",    "TM_W",  "Rbus",         "RS485",  "USB_HID",     "Memory16K", "Keyboard",
    "Clock",  "Termo", "Rele",         "Reader", "Controller",  "ODSP",
};

namespace {

struct TKvModel {
    std::uint8_t code;
    const char* name;
};

constexpr TKvModel kModels[] = {
    {10, "KL-31 EHT"},      {11, "KL-31 MF"},      {12, "Kd-52 EH (Key)"}, {13, "KD-52 MF (Key)"},
    {14, "KD-47 EH"},       {15, "KL-36 Multi"},   {16, "KL-8 USB Multi"}, {17, "KL-8 USB Multi Prof"},
    {18, "KL-31 MF (BIO)"}, {19, "KL-31 MF (QR)"}, {20, "KL-44 Multi"},    {61, "KV-Lock"},
};

constexpr const char* kUnknownModel = "Неизв.";

} // namespace

TKvVersionParts SplitVersion(std::uint32_t version) {
    return {static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8),
            static_cast<std::uint8_t>(version >> 16), static_cast<std::uint8_t>(version >> 24)};
}

std::string KvModelName(std::uint8_t modelCode) {
    const auto* it = std::find_if(std::begin(kModels), std::end(kModels),
                                  [modelCode](const TKvModel& m) { return m.code == modelCode; });
    return it != std::end(kModels) ? it->name : kUnknownModel;
}

std::string FormatSerNumber(std::uint32_t serNumber) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<std::uint8_t>(serNumber >> shift);
        if (!text.empty())
            text += '-';
        text += BytesToHexText(&byte, 1);
    }
    return text;
}

std::string FormatVersion(std::uint32_t version) {
    const TKvVersionParts v = SplitVersion(version);
    return KvModelName(v.model) + " | fw:" + std::to_string(v.major) + "." + std::to_string(v.minor) +
           " hw:" + std::to_string(v.hardware);
}

TKvFuncFlag SplitFuncFlag(std::uint32_t funcFlag) {
    TKvFuncFlag flags{};
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = (funcFlag >> i & 1u) != 0;
    return flags;
}
