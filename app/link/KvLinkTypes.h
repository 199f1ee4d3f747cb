// Vocabulary of the direct reader link.
#pragma once

#include <array>
#include <cstdint>

// How the link reaches a reader.
enum class TConType : std::uint8_t { CtUsb = 0, CtCom = 1, CtIP = 2 };

// Result of whole-configuration operations.
enum class TError : std::uint8_t { KvOk = 0, KvErr = 1 };

// PIN command type: open settings access, or commit the written settings.
enum class TpinType : std::uint8_t { PinRead = 0, PinWrite = 1 };

inline constexpr int KvHidBlockSize = 64;
inline constexpr int KvBlockDataSize = 32;

using THidBlock = std::array<std::uint8_t, KvHidBlockSize>; // one frame or answer
using TBlockData = std::array<std::uint8_t, KvBlockDataSize>;
using PBlockData = TBlockData*;

// Reader commands the link sends, all plain.
namespace KvCmd {
inline constexpr std::uint8_t Identify = 0x0F;
inline constexpr std::uint8_t Pin = 0x11;
inline constexpr std::uint8_t ReadBlock = 0x12;
inline constexpr std::uint8_t WriteBlock = 0x13;
} // namespace KvCmd

// Where the data of a read-block answer starts.
inline constexpr int KvReadBlockDataOffset = 5;
// Where the identification record starts in its answer.
inline constexpr int KvIdentifyDataOffset = 2;
