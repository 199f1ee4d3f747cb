// The program's copies of libkvsdk's records and enumerations, and the card records of
// the card search and emission. The library is loaded at run time, so nothing here comes
// from its header; KvReaderApiTypeCheck.cpp compares the layouts with it at compile time.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

enum TKV_ENDPOINT_TYPE : std::uint8_t { ET_UNKNOWN = 0, ET_USBHID = 1, ET_SERIAL = 2 };

enum TKV_STAGE : int { STAGE_BOOT = 0, STAGE_WRITE = 1, STAGE_COMPLETE = 2, STAGE_COMPLETE_ERROR = 3 };

// Card status of a status reading; the program knows 1, 9, 10 and 26.
using TKV_STATUS_TYPE = std::uint8_t;
inline constexpr TKV_STATUS_TYPE KvStatusNoCard = 1;
inline constexpr TKV_STATUS_TYPE KvStatusNoMemory = 9;
inline constexpr TKV_STATUS_TYPE KvStatusMemoryError = 10;
inline constexpr TKV_STATUS_TYPE KvStatusAuthorised = 26;

using TKV_CARD_UID = std::uint8_t[8];

#pragma pack(push, 1)

struct TPKV_ENDPOINT {
    std::uint8_t ENDPOINT_TYPE;
    const char* address;
};

struct TKV_ENDPOINT_INFO {
    std::uint8_t ENDPOINT_TYPE;
    char address[64];
    char friendly_name[128];
};

struct TKV_DEVICE_INFO_EXT {
    std::uint8_t address;
    std::uint32_t serial;
    std::uint8_t firmwareUpdateLock;
    std::uint8_t device_Type;
    std::uint16_t firmware;
    std::uint32_t capabilities;
};

struct TKV_CARD_INFO {
    std::uint8_t cardType;
    TKV_CARD_UID cardUid;
};

struct TKV_CARD_MEMORY {
    std::uint8_t profile_block;
    std::uint8_t block_data[16];
};

struct TKV_CARD_AUTH_PARAMS {
    std::uint8_t asscessFlags;
    std::uint8_t classicKey[6];
    std::uint8_t plusKey[16];
};

#pragma pack(pop)

using PKV_DEVICE_INFO_EXT = TKV_DEVICE_INFO_EXT*;
using PKV_CARD_AUTH_PARAMS = const TKV_CARD_AUTH_PARAMS*;
using TKV_LIST_ENDPOINT_INFO = std::vector<TKV_ENDPOINT_INFO>;

// Firmware progress: stage, current block, total blocks, error.
using TKV_FIRMWARE_PROGRESS = void (*)(int mode, int current_block, int total_blocks, int error);

static_assert(sizeof(TPKV_ENDPOINT) == 1 + sizeof(const char*));
static_assert(sizeof(TKV_ENDPOINT_INFO) == 193);
static_assert(sizeof(TKV_DEVICE_INFO_EXT) == 13);
static_assert(sizeof(TKV_CARD_INFO) == 9);
static_assert(sizeof(TKV_CARD_MEMORY) == 17);
static_assert(sizeof(TKV_CARD_AUTH_PARAMS) == 23);

enum TStrOutFormat : std::uint8_t { StrJson = 0, StrXml = 1 };
enum TCodeFormat : std::uint8_t { CfNum = 0, CfFull = 1 };

enum TMfCardType : std::uint8_t {
    CT_Unknown = 0,
    CT_Tag = 1,
    CT_DesFire = 2,
    CT_Ultalight = 3,
    CT_Classic_1K_SmartMX = 4,
    CT_Classic_4K_SmartMX = 5,
    CT_Classic_mini = 6,
    CT_Classic_1K = 7,
    CT_Classic_2K = 8,
    CT_Classic_4K = 9,
    CT_Plus_Unc_Unc_sl0 = 10,
    CT_Plus_SE_1K_sl0 = 11,
    CT_Plus_SE_1K_sl1 = 12,
    CT_Plus_SE_1K_sl2 = 13,
    CT_Plus_SE_1K_sl3 = 14,
    CT_Plus_S_2K_sl0 = 15,
    CT_Plus_Unc_Unc_sl1 = 16,
    CT_Plus_S_2K_sl1 = 17,
    CT_Plus_S_2K_sl2 = 18,
    CT_Plus_S_2K_sl3 = 19,
    CT_Plus_S_4K_sl0 = 20,
    CT_Plus_S_4K_sl1 = 21,
    CT_Plus_S_4K_sl2 = 22,
    CT_Plus_S_4K_sl3 = 23,
    CT_Plus_X_2K_sl0 = 24,
    CT_Plus_X_2K_sl1 = 25,
    CT_Plus_X_2K_sl2 = 26,
    CT_Plus_X_2K_sl3 = 27,
    CT_Plus_X_4K_sl0 = 28,
    CT_Plus_Unc_Unc_sl3 = 29,
    CT_Plus_X_4K_sl1 = 30,
    CT_Plus_X_4K_sl2 = 31,
    CT_Plus_X_4K_sl3 = 32,
    CT_Plus_EV1_2K_sl1 = 33,
    CT_Plus_EV1_4K_sl1 = 34,
    CT_Plus_EV1_2K_sl3 = 35,
    CT_Plus_EV1_4K_sl3 = 36,
};

enum TMfSecLevelType : std::uint8_t {
    LT_None = 0,
    LT_Classic = 1,
    LT_Sl0 = 2,
    LT_Sl1 = 3,
    LT_Sl2 = 4,
    LT_Sl3 = 5
};

enum TMfTargetLevel : std::uint8_t { Tl_SL1 = 0, Tl_SL3 = 1 };

#pragma pack(push, 1)

// What the program knows about the card in the field.
struct TcardData {
    std::uint16_t Sak;  // only the low byte is used
    std::uint16_t Atqa; // as the library delivers it; its first byte is tested
    TKV_CARD_UID Uid;
    std::uint8_t Block_data[16];
    TMfCardType CardType;
    TMfSecLevelType SecLevel;
    std::uint8_t AtsBuf[256];
    std::int32_t AtsSize; // -1: no answer to RATS
    bool RasOk;
    bool RatsOk;
    bool SwitchSL0_Sl1;
    bool SwitchSL1_Sl3;
    bool IsGetVersion;
    std::uint8_t GetVersion[16];
};

#pragma pack(pop)

static_assert(sizeof(TcardData) == 311);

// What an emission puts on the card; keys and data are hexadecimal text.
struct TEmissionData {
    QString AesKey;
    QString CryptoKey;
    bool IsCryptoB = false;
    bool IsAesB = false;
    QString TargetAesKeyA;
    QString TargetCryptoKeyA;
    QString TargetAesKeyB;
    QString TargetCryptoKeyB;
    bool CopyUid = false;
    QString Data;
    std::uint8_t block = 0;
    TMfTargetLevel MfTargetLevel = Tl_SL1;
};
