// Where each bit-range setting lives inside the settings block. Setters change only their
// own bits; the reader keeps unrelated flags in the same bytes.
#pragma once

#include "KvRdrLayout.h"

#include <cstddef>
#include <cstdint>

struct TKvBitRange {
    std::uint8_t offset; // byte within TKvRdrConfig
    std::uint8_t low;    // lowest bit of the range
    std::uint8_t width;
    bool inverted = false;     // one-bit settings stored as their negation
    std::uint8_t zeroFrom = 0; // values from here up store 0 instead of being truncated; 0 = truncate
};

unsigned ReadBits(const TKvRdrConfig& cfg, const TKvBitRange& range);
void WriteBits(TKvRdrConfig& cfg, const TKvBitRange& range, unsigned value);

namespace KvBits {

inline constexpr std::uint8_t kCardMask = offsetof(TKvRdrConfig, CardMask);
inline constexpr std::uint8_t kContrFlag1 = offsetof(TKvRdrConfig, ContrFlag1);
inline constexpr std::uint8_t kContrFlag2 = offsetof(TKvRdrConfig, ContrFlag2);
inline constexpr std::uint8_t kCodeFormat = offsetof(TKvRdrConfig, CodeFormat);
inline constexpr std::uint8_t kKBFlag = offsetof(TKvRdrConfig, KBSetting) + offsetof(TKvKBSetting, Flag);
inline constexpr std::uint8_t kSnSyn = offsetof(TKvRdrConfig, SnSynSetting);
inline constexpr std::uint8_t kRS485 = offsetof(TKvRdrConfig, RS485ModeAddPort);
inline constexpr std::uint8_t kFlag1 = offsetof(TKvRdrConfig, Flag1);

inline constexpr TKvBitRange CardMask_Pin{kCardMask, 0, 1};
inline constexpr TKvBitRange CardMask_Temic{kCardMask, 1, 1};
inline constexpr TKvBitRange CardMask_Hid{kCardMask, 2, 1};
inline constexpr TKvBitRange CardMask_Em{kCardMask, 3, 1};
inline constexpr TKvBitRange CardMask_Ind{kCardMask, 4, 1};
inline constexpr TKvBitRange CardMask_Ctg{kCardMask, 5, 1};
inline constexpr TKvBitRange CardMask_Mf{kCardMask, 6, 1};
inline constexpr TKvBitRange CardMask_int{kCardMask, 7, 1};

inline constexpr TKvBitRange DoorMode{kContrFlag1, 0, 2};
inline constexpr TKvBitRange TrigMode{kContrFlag1, 2, 1};
inline constexpr TKvBitRange SaveKeyMode{kContrFlag1, 3, 1};
inline constexpr TKvBitRange ReleType{kContrFlag1, 4, 1};
inline constexpr TKvBitRange LockType{kContrFlag1, 5, 1};
inline constexpr TKvBitRange LongOnBut{kContrFlag1, 6, 1, true};

inline constexpr TKvBitRange SoundMode{kContrFlag2, 0, 2};
inline constexpr TKvBitRange TemicMode{kContrFlag2, 2, 2};
inline constexpr TKvBitRange IndalaType{kContrFlag2, 4, 2};
inline constexpr TKvBitRange TrimMf{kContrFlag2, 6, 1};
inline constexpr TKvBitRange ExtCtg{kContrFlag2, 7, 1, true};

inline constexpr TKvBitRange StartByte{kCodeFormat, 0, 4, false, 16};
inline constexpr TKvBitRange CodeByteInvers{kCodeFormat, 4, 1};
inline constexpr TKvBitRange EntryType{kCodeFormat, 5, 1};
inline constexpr TKvBitRange BinDecFormatExtKb{kCodeFormat, 7, 1};

inline constexpr TKvBitRange KBDigitCount{kKBFlag, 0, 5, false, 16};
inline constexpr TKvBitRange KBBinDecFormat{kKBFlag, 5, 1};
inline constexpr TKvBitRange KBSendTamperCode{kKBFlag, 6, 1};
inline constexpr TKvBitRange KBSendBellCode{kKBFlag, 7, 1};

inline constexpr TKvBitRange SnType{kSnSyn, 0, 1};
inline constexpr TKvBitRange SnFunc{kSnSyn, 1, 3};
inline constexpr TKvBitRange SynType{kSnSyn, 4, 1};
inline constexpr TKvBitRange SynFunc{kSnSyn, 5, 3};

inline constexpr TKvBitRange RS485Mode{kRS485, 0, 4};
inline constexpr TKvBitRange OldPay{kRS485, 4, 1};
inline constexpr TKvBitRange ReversUid{kRS485, 5, 1};
inline constexpr TKvBitRange AddPortMode{kRS485, 6, 2};

inline constexpr TKvBitRange ReleOnKey{kFlag1, 0, 1};
inline constexpr TKvBitRange LedOnKey{kFlag1, 1, 1};
inline constexpr TKvBitRange BeepOnKey{kFlag1, 2, 1};
inline constexpr TKvBitRange CallOn485{kFlag1, 3, 1};
inline constexpr TKvBitRange QrMode{kFlag1, 4, 2};
inline constexpr TKvBitRange CountReRead{kFlag1, 6, 2};

} // namespace KvBits
