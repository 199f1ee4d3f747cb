// Every reader setting described once: its name, where it lives in the settings block, what
// kind of value it is, what the editor offers, and the names of its values. The typed
// accessors of TKvRdrSettings, the window's controls and kvcfg's JSON members are all made
// from these rows; a new setting is one row here plus its control in the window.
#pragma once

#include "KvRdrBits.h"
#include "KvRdrLayout.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum class TKvSettingKind : std::uint8_t {
    Number,      // a plain number; `values`, when given, are what the editor lists
    Flag,        // true or false
    Enumeration, // one of `values`, stored as its index
    Wiegand,     // one of `values`, stored as its `code` (the frame length)
    HexCode,     // an 8-byte code typed as hexadecimal text
    WordList,    // 16-bit words side by side
    ReadOnly,    // a number shown, never written
};

// One value of a setting. `json` is kvcfg's name for it, the spelling saved files rely on;
// empty when kvcfg shows the value as its number. `caption` is the window's text (UTF-8).
struct TKvSettingValue {
    std::string_view json;
    std::string_view caption;
    std::uint8_t code = 0;
};

struct TKvSettingRow {
    std::string_view name;
    TKvSettingKind kind;
    TKvBitRange bits;
    // What the editor offers, for numbers; the other kinds offer their values.
    unsigned editLow = 0;
    unsigned editHigh = 0;
    std::span<const TKvSettingValue> values = {};
    // It tells this reader from the others of its installation (its bus address, its door):
    // one value is never written to many readers at once.
    bool identifiesReader = false;

    constexpr unsigned EditLow() const { return kind == TKvSettingKind::Number ? editLow : 0; }
    constexpr unsigned EditHigh() const {
        switch (kind) {
        case TKvSettingKind::Number:
            return editHigh;
        case TKvSettingKind::Flag:
            return 1;
        case TKvSettingKind::Enumeration:
        case TKvSettingKind::Wiegand:
            return static_cast<unsigned>(values.size()) - 1;
        default:
            return bits.Capacity();
        }
    }
};

namespace KvSettingValues {

using V = TKvSettingValue;

// clang-format off
inline constexpr V AppState[] = {{"App", "Приложение"}, {"Boot", "Обновление прошивки"}};
inline constexpr V Mode[] = {{"Reader", "Считыватель"}, {"Controller", "Контроллер"}, {"SOAA", "SOAA"}, {"OSDP", "OSDP"}};
inline constexpr V Wiegand[] = {{"W26", "W-26", 26}, {"W32", "W-32", 32}, {"W34", "W-34", 34},
                                {"W42", "W-42", 42}, {"W50", "W-50", 50}, {"W58", "W-58", 58}};
inline constexpr V DoorMode[] = {{"Normal", "Обычный режим"}, {"LongOpen", "Открыто на долго"}, {"Block", "Блокировка"}};
inline constexpr V ReleType[] = {{"NC", "NC"}, {"NO", "NO"}};
inline constexpr V LockType[] = {{"Mag", "Э-маг."}, {"Meh", "Э-мех."}};
inline constexpr V SoundMode[] = {{"Norm", "Обычный режим"}, {"Low", "Тихий режим"}, {"Off", "Без звука"}};
inline constexpr V TemicMode[] = {{"NoCode", "Не передавать код"}, {"TemicCod", "Код Temic"},
                                  {"SpecCod", "Заданный код"}, {"SelfCode", "Код клона"}};
inline constexpr V IndalaType[] = {{"Mot", "Motorola"}, {"Mts", "MTS"}};
inline constexpr V EntryType[] = {{"Pos", "Управление -"}, {"Neg", "Управление +"}};
inline constexpr V LineFunc[] = {{"NoFunc", "Не назначено"}, {"ExitBut", "Кнопка Выход"},
                                 {"DoorContact", "Геркон"}, {"FireAlarm", "Аварийная разбл."}};
// kvcfg names only the first six output formats.
inline constexpr V RS485Mode[] = {{"RBus", "Не передавать"}, {"Dec", "Код в Dec"}, {"HEX", "Код в HEX"},
                                  {"ASCII", "Код в ASCII"}, {"AdrPack", "Код в пакете AddrCod"},
                                  {"SiteNomer", "SitecodeNumber"}, {"", "Face-KL"}, {"", "Код в пакете AddrTypeCod"},
                                  {"", "Dallas (Болид)"}, {"", "Код в BIN"}, {"", "SitecodeNumber без 0"}};
inline constexpr V QrMode[] = {{"", "Только цифры"}, {"", "4 Байта HEX UID"}};
inline constexpr V AddPortMode[] = {{"None", "Нет"}, {"Kb", "Эмуляция клав."}, {"Vcom", "Эмуляция COM порта"}};
// clang-format on

} // namespace KvSettingValues

// Where the settings live, for the table below.
namespace KvSettingTable {

using C = TKvRdrConfig;
using K = TKvSettingKind;
namespace V = KvSettingValues;

constexpr TKvBitRange Byte(std::size_t offset) {
    return KvField(offset, 1);
}
constexpr TKvBitRange Word(std::size_t offset) {
    return KvField(offset, 2);
}

inline constexpr std::uint8_t CardMask = offsetof(C, CardMask);
inline constexpr std::uint8_t ContrFlag1 = offsetof(C, ContrFlag1);
inline constexpr std::uint8_t ContrFlag2 = offsetof(C, ContrFlag2);
inline constexpr std::uint8_t CodeFormat = offsetof(C, CodeFormat);
inline constexpr std::uint8_t KBFlag = offsetof(C, KBSetting) + offsetof(TKvKBSetting, Flag);
inline constexpr std::uint8_t SnSyn = offsetof(C, SnSynSetting);
inline constexpr std::uint8_t RS485 = offsetof(C, RS485ModeAddPort);
inline constexpr std::uint8_t Flag1 = offsetof(C, Flag1);
inline constexpr std::size_t Temic = offsetof(C, SpecCodes) + offsetof(TKvSpecCodes, Temic);
inline constexpr std::size_t TamperNorm = offsetof(C, SpecCodes) + offsetof(TKvSpecCodes, TamperNorm);
inline constexpr std::size_t TamperWarn = offsetof(C, SpecCodes) + offsetof(TKvSpecCodes, TamperWarn);
inline constexpr std::size_t BellCod = offsetof(C, KBSetting) + offsetof(TKvKBSetting, BellCod);
inline constexpr std::size_t KBTimeOut = offsetof(C, KBSetting) + offsetof(TKvKBSetting, TimeOut);
inline constexpr std::size_t EnSoaa = offsetof(C, SOAASetting) + offsetof(TKvSOAASetting, EnSoaa);
inline constexpr std::size_t SiteId = offsetof(C, SOAASetting) + offsetof(TKvSOAASetting, SiteId);
inline constexpr std::size_t DorId = offsetof(C, SOAASetting) + offsetof(TKvSOAASetting, DorId);
inline constexpr std::size_t DoorGroupId = offsetof(C, SOAASetting) + offsetof(TKvSOAASetting, DoorGroupId);
inline constexpr std::size_t ExtLockTime = offsetof(C, SOAASetting) + offsetof(TKvSOAASetting, ExtLockTime);

// The last column: the setting identifies the reader.
inline constexpr bool Identifies = true;

// In the order kvcfg lists the members. Enumerations, Wiegand and flags offer their values.
// clang-format off
inline constexpr TKvSettingRow Rows[] = {
    // name                 kind            place                                 editor    values           identifies
    {"AppState",            K::Enumeration, Byte(offsetof(C, AppState)),          0, 0,     V::AppState},
    {"Addr",                K::Number,      Byte(offsetof(C, Addr)),              0, 255,   {},              Identifies},
    {"Mode",                K::Enumeration, Byte(offsetof(C, Mode)),              0, 0,     V::Mode},
    {"WigType",             K::Wiegand,     Byte(offsetof(C, WigLeng)),           0, 0,     V::Wiegand},
    {"DefSettiing",         K::ReadOnly,    Byte(offsetof(C, DefSettiing))},
    {"Pincod",              K::ReadOnly,    Word(offsetof(C, Pin))},
    {"CardMask_Pin",        K::Flag,        {CardMask, 0, 1}},
    {"CardMask_Temic",      K::Flag,        {CardMask, 1, 1}},
    {"CardMask_Hid",        K::Flag,        {CardMask, 2, 1}},
    {"CardMask_Em",         K::Flag,        {CardMask, 3, 1}},
    {"CardMask_Ind",        K::Flag,        {CardMask, 4, 1}},
    {"CardMask_Ctg",        K::Flag,        {CardMask, 5, 1}},
    {"CardMask_Mf",         K::Flag,        {CardMask, 6, 1}},
    {"CardMask_int",        K::Flag,        {CardMask, 7, 1}},
    {"CountReRead",         K::Number,      {Flag1, 6, 2},                        0, 3},
    {"DoorMode",            K::Enumeration, {ContrFlag1, 0, 2},                   0, 0,     V::DoorMode},
    {"TrigMode",            K::Flag,        {ContrFlag1, 2, 1}},
    {"SaveKeyMode",         K::Flag,        {ContrFlag1, 3, 1}},
    {"ReleType",            K::Enumeration, {ContrFlag1, 4, 1},                   0, 0,     V::ReleType},
    {"LockType",            K::Enumeration, {ContrFlag1, 5, 1},                   0, 0,     V::LockType},
    {"LongOnBut",           K::Flag,        {ContrFlag1, 6, 1, true}},
    {"SoundMode",           K::Enumeration, {ContrFlag2, 0, 2},                   0, 0,     V::SoundMode},
    {"TemicMode",           K::Enumeration, {ContrFlag2, 2, 2},                   0, 0,     V::TemicMode},
    {"IndalaType",          K::Enumeration, {ContrFlag2, 4, 2},                   0, 0,     V::IndalaType},
    {"TrimMf",              K::Flag,        {ContrFlag2, 6, 1}},
    {"ExtCtg",              K::Flag,        {ContrFlag2, 7, 1, true}},
    {"LockTime",            K::Number,      Byte(offsetof(C, LockTime)),          0, 255},
    {"StartByte",           K::Number,      {CodeFormat, 0, 4, false, 16},        0, 15},
    {"CodeByteInvers",      K::Flag,        {CodeFormat, 4, 1}},
    {"EntryType",           K::Enumeration, {CodeFormat, 5, 1},                   0, 0,     V::EntryType},
    {"BinDecFormatExtKb",   K::Flag,        {CodeFormat, 7, 1}},
    {"TamperStatusTime",    K::Number,      Byte(offsetof(C, Flag4)),             0, 255},
    {"SpecCodesTemic",      K::HexCode,     KvField(Temic, 8)},
    {"SpecCodesTamperNorm", K::HexCode,     KvField(TamperNorm, 8)},
    {"SpecCodesTamperWarn", K::HexCode,     KvField(TamperWarn, 8)},
    {"KBBellCod",           K::HexCode,     KvField(BellCod, 8)},
    {"KBDigitCount",        K::Number,      {KBFlag, 0, 5, false, 16},            0, 10},
    {"KBBinDecFormat",      K::Flag,        {KBFlag, 5, 1}},
    {"KBSendTamperCode",    K::Flag,        {KBFlag, 6, 1}},
    {"KBSendBellCode",      K::Flag,        {KBFlag, 7, 1}},
    {"KBTimeOut",           K::Number,      Byte(KBTimeOut),                      1, 255},
    {"SnType",              K::Enumeration, {SnSyn, 0, 1},                        0, 0,     V::ReleType},
    {"SnFunc",              K::Enumeration, {SnSyn, 1, 3},                        0, 0,     V::LineFunc},
    {"SynType",             K::Enumeration, {SnSyn, 4, 1},                        0, 0,     V::ReleType},
    {"SynFunc",             K::Enumeration, {SnSyn, 5, 3},                        0, 0,     V::LineFunc},
    {"RS485Mode",           K::Number,      {RS485, 0, 4},                        0, 10,    V::RS485Mode},
    {"OldPay",              K::Flag,        {RS485, 4, 1}},
    {"ReversUid",           K::Flag,        {RS485, 5, 1}},
    {"QrMode",              K::Number,      {Flag1, 4, 2},                        0, 1,     V::QrMode},
    {"AddPortMode",         K::Enumeration, {RS485, 6, 2},                        0, 0,     V::AddPortMode},
    {"stKey",               K::Number,      Byte(offsetof(C, stKey)),             0, 15},
    {"lenKey",              K::Number,      Byte(offsetof(C, lenKey)),            0, 16},
    {"Prefix",              K::Number,      Byte(offsetof(C, Prefix)),            0, 255},
    {"Sufix",               K::Number,      Byte(offsetof(C, Sufix)),             0, 255},
    {"DelimerSite",         K::Number,      Byte(offsetof(C, DelimerSiteNum)),    0, 255},
    {"TimeOutKBW",          K::Number,      Byte(offsetof(C, TimeOutKBW)),        0, 100},
    {"ReleOnKey",           K::Flag,        {Flag1, 0, 1}},
    {"LedOnKey",            K::Flag,        {Flag1, 1, 1}},
    {"BeepOnKey",           K::Flag,        {Flag1, 2, 1}},
    {"CallOn485",           K::Flag,        {Flag1, 3, 1}},
    // A whole byte: any value but 0 reads as set, and setting stores 1.
    {"SOAAEn",              K::Flag,        Byte(EnSoaa)},
    {"SOAASiteId",          K::Number,      Word(SiteId),                         0, 65535},
    {"SOAADorId",           K::Number,      Word(DorId),                          0, 65535, {},              Identifies},
    {"SOAADoorGroupId",     K::WordList,    KvField(DoorGroupId, 16)},
    {"SOAAExtLockTime",     K::Number,      Byte(ExtLockTime),                    1, 255},
};
// clang-format on

} // namespace KvSettingTable

inline constexpr std::span<const TKvSettingRow> KvSettingRows = KvSettingTable::Rows;

// The row of a setting by name; a name no row has does not compile.
consteval const TKvSettingRow& KvSetting(std::string_view name) {
    for (const TKvSettingRow& row : KvSettingRows)
        if (row.name == name)
            return row;
    throw "no reader setting of this name";
}

// The value as the editors take it: a number, 0 or 1 for a flag, the index of an enumeration's
// or Wiegand setting's value (a frame length no value has reads as the first). Codes and word
// lists are read with KvSettingBytes.
unsigned KvSettingGet(const TKvRdrConfig& cfg, const TKvSettingRow& row);
// Whether what the reader holds is one of the row's values, so that a list can show it.
bool KvSettingListed(const TKvRdrConfig& cfg, const TKvSettingRow& row);
// Stores `value` in the row's bits only; a Wiegand index without a value stores nothing.
void KvSettingSet(TKvRdrConfig& cfg, const TKvSettingRow& row, unsigned value);

// The bytes of a code or word list, copied out and in whole.
void KvSettingBytes(const TKvRdrConfig& cfg, const TKvSettingRow& row, void* out);
void KvSetSettingBytes(TKvRdrConfig& cfg, const TKvSettingRow& row, const void* in);

// Codes and word lists are copied whole into their typed properties.
consteval bool KvSettingBytesFitTheirTypes() {
    for (const TKvSettingRow& row : KvSettingTable::Rows) {
        if (row.kind == TKvSettingKind::HexCode && row.bits.Bytes() != sizeof(TKvcode))
            return false;
        if (row.kind == TKvSettingKind::WordList && row.bits.Bytes() != sizeof(TKvDoorGroupId))
            return false;
    }
    return true;
}
static_assert(KvSettingBytesFitTheirTypes());
