// Byte layout of a reader's settings block, profile block and identification record.
// The reader and this program exchange these records byte for byte, so they are packed
// and their sizes are fixed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "reader records are little-endian");

enum class TKvAppState : std::uint8_t { App = 0, Boot = 1 };
enum class TKvMode : std::uint8_t { Reader = 0, Controller = 1, SOAA = 2, OSDP = 3 };
enum class TKvDoorMode : std::uint8_t { Normal = 0, LongOpen = 1, Block = 2 };
enum class TKvReleType : std::uint8_t { NC = 0, NO = 1 };
enum class TKvLockType : std::uint8_t { Mag = 0, Meh = 1 };
enum class TKvSoundMode : std::uint8_t { Norm = 0, Low = 1, Off = 2 };
enum class TKvTemicMode : std::uint8_t { NoCode = 0, TemicCod = 1, SpecCod = 2, SelfCode = 3 };
enum class TKvIndalaType : std::uint8_t { Mot = 0, Mts = 1 };
enum class TKvEntryType : std::uint8_t { Pos = 0, Neg = 1 };
enum class TKvLineFunc : std::uint8_t { NoFunc = 0, ExitBut = 1, DoorContact = 2, FireAlarm = 3 };
enum class TAddPortMode : std::uint8_t { None = 0, Kb = 1, Vcom = 2 };
enum class TKvRS485Mode : std::uint8_t { RBus = 0, Dec = 1, HEX = 2, ASCII = 3, AdrPack = 4, SiteNomer = 5 };
enum class TKvWigType : std::uint8_t { W26 = 0, W32 = 1, W34 = 2, W42 = 3, W50 = 4, W58 = 5 };
enum class TKvTransfDataType : std::uint8_t { DataAndUid = 0, Data = 1, DataOrUid = 2, Uid = 3 };

#pragma pack(push, 1)

// An 8-byte code, least significant byte first.
struct TKvcode {
    std::uint8_t b[8];
    friend bool operator==(const TKvcode&, const TKvcode&) = default;
};

struct TKvSpecCodes {
    TKvcode Temic;
    TKvcode TamperNorm;
    TKvcode TamperWarn;
};

struct TKvKBSetting {
    TKvcode BellCod;
    std::uint8_t Flag;
    std::uint8_t TimeOut;
};

struct TKvDoorGroupId {
    std::uint16_t id[8];
    friend bool operator==(const TKvDoorGroupId&, const TKvDoorGroupId&) = default;
};

struct TKvSOAASetting {
    std::uint8_t EnSoaa;
    std::uint16_t SiteId;
    std::uint16_t DorId;
    TKvDoorGroupId DoorGroupId;
    std::uint8_t ExtLockTime;
};

struct TKvRdrConfig {
    std::uint8_t AppState;
    std::uint8_t Addr;
    std::uint8_t WigLeng;
    std::uint8_t DefSettiing;
    std::uint8_t Mode;
    std::uint16_t Pin;
    std::uint8_t CardMask;
    std::uint8_t ContrFlag1;
    std::uint8_t ContrFlag2;
    std::uint8_t LockTime;
    std::uint8_t CodeFormat;
    TKvSpecCodes SpecCodes;
    TKvKBSetting KBSetting;
    std::uint8_t SnSynSetting;
    std::uint8_t RS485ModeAddPort;
    std::uint8_t stKey;
    std::uint8_t lenKey;
    std::uint8_t Prefix;
    std::uint8_t Sufix;
    std::uint8_t Flag1;
    std::uint8_t DelimerSiteNum;
    std::uint8_t TimeOutKBW;
    std::uint8_t Flag4;
    TKvSOAASetting SOAASetting;
};

inline constexpr int KvProfSlotSize = 32;
inline constexpr int KvProfSlotCount = 5;

struct TKvMfProfConfigs {
    std::uint8_t ProfConfigs[KvProfSlotCount][KvProfSlotSize];
};

struct TKvRdrType {
    std::uint32_t SerNumber;
    std::uint32_t Version; // minor, major, hardware, model code from the low byte up
    std::uint32_t FuncFlag;
};

#pragma pack(pop)

static_assert(sizeof(TKvcode) == 8);
static_assert(sizeof(TKvSpecCodes) == 24);
static_assert(sizeof(TKvKBSetting) == 10);
static_assert(sizeof(TKvSOAASetting) == 22);
static_assert(sizeof(TKvRdrConfig) == 78);
static_assert(sizeof(TKvMfProfConfigs) == 160);
static_assert(sizeof(TKvRdrType) == 12);

// Reader memory is moved in 32-byte blocks: the settings block occupies area 0 blocks 0-3
// (its last 50 bytes unused), the profile block area 1 blocks 0-4.
inline constexpr int KvBlockSize = 32;
inline constexpr std::uint8_t KvSettingsArea = 0;
inline constexpr std::uint8_t KvSettingsBlocks = 4;
inline constexpr std::uint8_t KvProfileArea = 1;
inline constexpr std::uint8_t KvProfileBlocks = 5;
static_assert(sizeof(TKvRdrConfig) <= KvSettingsBlocks * KvBlockSize);
static_assert(sizeof(TKvMfProfConfigs) == KvProfileBlocks * KvBlockSize);

static_assert(offsetof(TKvRdrConfig, Pin) == 5);
static_assert(offsetof(TKvRdrConfig, SpecCodes) == 12);
static_assert(offsetof(TKvRdrConfig, KBSetting) == 36);
static_assert(offsetof(TKvRdrConfig, SnSynSetting) == 46);
static_assert(offsetof(TKvRdrConfig, Flag4) == 55);
static_assert(offsetof(TKvRdrConfig, SOAASetting) == 56);
static_assert(offsetof(TKvSOAASetting, ExtLockTime) == 21);
