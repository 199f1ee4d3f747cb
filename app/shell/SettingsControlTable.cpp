#include "SettingsControlTable.h"

namespace {

using G = TKvSettingsGroup;
using K = TKvControlKind;

// One control: the setting it edits, its name, how it looks, its caption (UTF-8) and group.
struct TControlRow {
    const TKvSettingRow* setting;
    const char* name;
    K kind;
    const char* caption;
    G group;
    bool hidden = false;
};

struct TCodeRow {
    const TKvSettingRow* setting;
    const char* name;
    const char* caption;
    G group;
};

// In the order the controls are laid out within their groups.
// clang-format off
constexpr TControlRow Controls[] = {
    // Reader settings.
    {&KvSetting("Addr"),              "SpinEdit8",    K::Spin,         "Адрес считывателя",                            G::Reader},
    {&KvSetting("WigType"),           "ComboBox14",   K::Combo,        "Тип Wiegand",                                  G::Reader},
    {&KvSetting("EntryType"),         "ComboBox8",    K::Combo,        "Полярность вх. LG LR SP",                      G::Reader},
    {&KvSetting("IndalaType"),        "ComboBox7",    K::Combo,        "Тип Indala",                                   G::Reader},
    {&KvSetting("QrMode"),            "ComboBox18",   K::Combo,        "Формат обр. QR кода",                          G::Reader},
    {&KvSetting("ExtCtg"),            "CheckBox12",   K::Check,        "Расш. код Cotag",                              G::Reader},
    {&KvSetting("TemicMode"),         "ComboBox6",    K::Combo,        "Тип обработки Temic",                          G::Reader},
    // Card mask.
    {&KvSetting("CardMask_Pin"),      "CheckBox1",    K::Check,        "Pin",                                          G::CardMask},
    {&KvSetting("CardMask_Temic"),    "CheckBox2",    K::Check,        "Temic",                                        G::CardMask},
    {&KvSetting("CardMask_Hid"),      "CheckBox3",    K::Check,        "Hid",                                          G::CardMask},
    {&KvSetting("CardMask_Em"),       "CheckBox4",    K::Check,        "Em",                                           G::CardMask},
    {&KvSetting("CardMask_Ind"),      "CheckBox5",    K::Check,        "Indala",                                       G::CardMask},
    {&KvSetting("CardMask_Ctg"),      "CheckBox6",    K::Check,        "Cotag",                                        G::CardMask},
    {&KvSetting("CardMask_Mf"),       "CheckBox7",    K::Check,        "Mifare",                                       G::CardMask},
    {&KvSetting("CardMask_int"),      "CheckBox20",   K::Check,        "Indala (не исп.)",                             G::CardMask,   true},
    // Keypad and tamper.
    {&KvSetting("KBSendTamperCode"),  "CheckBox16",   K::Check,        "Контр. Tампер",                                G::Keyboard},
    {&KvSetting("TamperStatusTime"),  "SpinEdit14",   K::Spin,         "Период отпр.cтатуса\nтампера, мин.",           G::Keyboard},
    {&KvSetting("KBSendBellCode"),    "CheckBox17",   K::Check,        "Контр. Звонок",                                G::Keyboard},
    {&KvSetting("KBDigitCount"),      "SpinEdit3",    K::Spin,         "Количество цифр PIN",                          G::Keyboard},
    {&KvSetting("KBBinDecFormat"),    "CheckBox15",   K::Check,        "Двоично-десятичный код",                       G::Keyboard},
    {&KvSetting("KBTimeOut"),         "SpinEdit4",    K::Spin,         "Таймаут набора кода",                          G::Keyboard},
    {&KvSetting("BinDecFormatExtKb"), "CheckBox14",   K::Check,        "Двоично-десятичный код внешн. клавиатуры",     G::Keyboard,   true},
    // Mifare cards.
    {&KvSetting("StartByte"),         "SpinEdit2",    K::Spin,         "Стартовый байт\nпередачи кода данных\nблока",  G::Mifare},
    {&KvSetting("CodeByteInvers"),    "CheckBox19",   K::Check,        "Инверсный порядок байт",                       G::Mifare},
    {&KvSetting("TrimMf"),            "CheckBox11",   K::Check,        "Удалять младший байт для MF 7Б UID",           G::Mifare},
    {&KvSetting("OldPay"),            "CheckBox21",   K::Check,        "Алгоритм PAY версии 1",                        G::Mifare},
    // Additional interfaces.
    {&KvSetting("CallOn485"),         "CheckBox26",   K::Check,        "Код по запросу\nна RS-485",                    G::AddIface},
    {&KvSetting("AddPortMode"),       "ComboBox1",    K::Combo,        "Вирт. интерфейсы",                             G::AddIface},
    {&KvSetting("RS485Mode"),         "ComboBox13",   K::Combo,        "Формат кода по доп. портам",                   G::AddIface},
    {&KvSetting("TimeOutKBW"),        "SpinEdit12",   K::Spin,         "Задержка в реж.\nэм. клав. 10мс+10х",          G::AddIface},
    {&KvSetting("Prefix"),            "AdvSpinEdit1", K::HexSpin,      "Префикс",                                      G::AddIface},
    {&KvSetting("Sufix"),             "AdvSpinEdit2", K::HexSpin,      "Суффикс",                                      G::AddIface},
    {&KvSetting("DelimerSite"),       "AdvSpinEdit3", K::HexSpin,      "Раздел. SiteNumber",                           G::AddIface},
    {&KvSetting("ReversUid"),         "CheckBox23",   K::Check,        "Инверсный порядок байт",                       G::AddIface},
    // Additional settings.
    {&KvSetting("stKey"),             "SpinEdit9",    K::Spin,         "Стартовый байт",                               G::Extra},
    {&KvSetting("lenKey"),            "SpinEdit10",   K::Spin,         "Длина кода",                                   G::Extra},
    {&KvSetting("ReleOnKey"),         "CheckBox22",   K::Check,        "Включать реле при считывании",                 G::Extra},
    {&KvSetting("LedOnKey"),          "CheckBox24",   K::Check,        "Запрет зеленый при считывании",                G::Extra},
    {&KvSetting("BeepOnKey"),         "CheckBox25",   K::Check,        "Запрет зумер при считывании",                  G::Extra},
    {&KvSetting("CountReRead"),       "SpinEdit11",   K::Spin,         "",                                             G::Extra,      true},
    // Stand-alone controller.
    {&KvSetting("DoorMode"),          "ComboBox2",    K::Combo,        "Режим",                                        G::Controller},
    {&KvSetting("TrigMode"),          "CheckBox8",    K::Check,        "Триггерный режим",                             G::Controller},
    {&KvSetting("SaveKeyMode"),       "CheckBox9",    K::Check,        "Режим сбора ключей",                           G::Controller},
    {&KvSetting("LongOnBut"),         "CheckBox10",   K::Check,        "Долго по кнопке",                              G::Controller},
    {&KvSetting("SoundMode"),         "ComboBox5",    K::Combo,        "Схема звуковой сигнализации",                  G::Controller},
    {&KvSetting("ReleType"),          "ComboBox3",    K::Combo,        "Тип контактов реле",                           G::Controller},
    {&KvSetting("LockType"),          "ComboBox4",    K::Combo,        "Тип замка",                                    G::Controller},
    {&KvSetting("LockTime"),          "SpinEdit1",    K::Spin,         "Время замка",                                  G::Controller},
    {&KvSetting("SnType"),            "ComboBox9",    K::Combo,        "Тип входа SN",                                 G::Controller},
    {&KvSetting("SnFunc"),            "ComboBox11",   K::Combo,        "Назначение входа SN",                          G::Controller},
    {&KvSetting("SynType"),           "ComboBox10",   K::Combo,        "Тип входа SYN",                                G::Controller},
    {&KvSetting("SynFunc"),           "ComboBox12",   K::Combo,        "Назначение входа SYN",                         G::Controller},
    // SOAA (its page is never shown).
    {&KvSetting("SOAAEn"),            "CheckBox18",   K::Check,        "Разрешить SOAA",                               G::Soaa},
    {&KvSetting("SOAASiteId"),        "SpinEdit5",    K::Spin,         "SOAA Site Id",                                 G::Soaa},
    {&KvSetting("SOAADorId"),         "SpinEdit6",    K::Spin,         "SOAA Door Id",                                 G::Soaa},
    {&KvSetting("SOAAExtLockTime"),   "SpinEdit7",    K::Spin,         "SOAA Door Group Id",                           G::Soaa},
    // What the reader runs: shown, never edited.
    {&KvSetting("AppState"),          "ComboBox15",   K::DisplayCombo, "Состояние",                                    G::Connection},
    {&KvSetting("Mode"),              "ComboBox16",   K::DisplayCombo, "Режим",                                        G::Connection},
};

constexpr TCodeRow Codes[] = {
    {&KvSetting("SpecCodesTemic"),      "Edit1", "Спец. код для Temic", G::Reader},
    {&KvSetting("SpecCodesTamperNorm"), "Edit2", "Код Тампер норма",    G::Keyboard},
    {&KvSetting("SpecCodesTamperWarn"), "Edit3", "Код Тампер тревога",  G::Keyboard},
    {&KvSetting("KBBellCod"),           "Edit4", "Код клавиши Звонок",  G::Keyboard},
};
// clang-format on

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TKvSettingControl MakeControl(const TControlRow& row) {
    const TKvSettingRow& setting = *row.setting;
    TKvSettingControl control{&setting,
                              row.name,
                              row.kind,
                              Text(row.caption),
                              {},
                              0,
                              0,
                              row.group,
                              row.hidden,
                              [&setting](const TKvReaderConfig& r) {
                                  if (!setting.values.empty() && !KvSettingListed(r.KvRdrConfig, setting))
                                      return -1;
                                  return static_cast<int>(KvSettingGet(r.KvRdrConfig, setting));
                              },
                              [&setting](TKvReaderConfig& r, int v) {
                                  KvSettingSet(r.KvRdrConfig, setting, static_cast<unsigned>(v));
                              }};
    switch (row.kind) {
    case K::Spin:
    case K::HexSpin:
        control.min = static_cast<int>(setting.EditLow());
        control.max = static_cast<int>(setting.EditHigh());
        break;
    case K::Check:
        control.max = 1;
        break;
    case K::Combo:
    case K::DisplayCombo:
        for (const TKvSettingValue& value : setting.values)
            control.items.append(Text(value.caption));
        break;
    }
    return control;
}

TKvHexCodeField MakeCodeField(const TCodeRow& row) {
    const TKvSettingRow& setting = *row.setting;
    return {&setting,
            row.name,
            Text(row.caption),
            row.group,
            [&setting](const TKvReaderConfig& r) {
                TKvcode code;
                KvSettingBytes(r.KvRdrConfig, setting, &code);
                return code;
            },
            [&setting](TKvReaderConfig& r, const TKvcode& code) {
                KvSetSettingBytes(r.KvRdrConfig, setting, &code);
            }};
}

} // namespace

const std::vector<TKvSettingControl>& KvSettingControls() {
    static const std::vector<TKvSettingControl> table = [] {
        std::vector<TKvSettingControl> controls;
        for (const TControlRow& row : Controls)
            controls.push_back(MakeControl(row));
        return controls;
    }();
    return table;
}

const std::vector<TKvHexCodeField>& KvHexCodeFields() {
    static const std::vector<TKvHexCodeField> table = [] {
        std::vector<TKvHexCodeField> fields;
        for (const TCodeRow& row : Codes)
            fields.push_back(MakeCodeField(row));
        return fields;
    }();
    return table;
}

const std::vector<TKvGroupInfo>& KvSettingsGroups() {
    static const std::vector<TKvGroupInfo> groups{
        {G::Reader, "GroupBox3", QStringLiteral("Настройки считывателя")},
        {G::CardMask, "GroupBox1", QStringLiteral("Маска типов карт")},
        {G::Keyboard, "GroupBox5", QStringLiteral("Считыватель с клавиатурой")},
        {G::Mifare, "GroupBox7", QStringLiteral("Настройки работы с картами Mifare ")},
        {G::AddIface, "GroupBox4", QStringLiteral("Настройки доп. интерфейсов")},
        {G::Extra, "GroupBox10", QStringLiteral("Доп. настройки")},
        {G::Controller, "GroupBox2", QStringLiteral("Настройки контроллера")},
        {G::Soaa, "GroupBox6", QStringLiteral("Настройки SOAA")},
    };
    return groups;
}
