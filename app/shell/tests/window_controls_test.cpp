// The window's settings controls checked as data: every control with its caption, items
// or range, and the model property it shows and edits.
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

using R = TKvReaderConfig;
enum class Kind { Spin, HexSpin, Combo, Check };

// One row per value control, read by both table-driven tests: the widget's objectName, its
// caption, its list items or spin range, and the setting it edits.
struct control_row {
    const char* name;
    Kind kind;
    QString caption; // empty: the control has no caption of its own
    QStringList items;
    // For Combo rows min and max stay 0; OtherValue still uses min as the bottom index, and the
    // top comes from the item count.
    int min;
    int max;
    // Points at the table row that KvSetting returns by reference, so the pointer stays valid as
    // long as that table does; Get and Set use it.
    const TKvSettingRow* setting;
};

// The model's value of a control's setting, reached through the setting table as the window does.
int Get(const R& r, const control_row& row) {
    // Read through the same setting row the window uses, so a wrong row in the table shows up as a
    // mismatch here.
    return static_cast<int>(KvSettingGet(r.KvRdrConfig, *row.setting));
}
void Set(R& r, const control_row& row, int value) {
    // Callers pass only values from OtherValue, which lie between min and the top of the range, so
    // the cast to unsigned never sees a negative number.
    KvSettingSet(r.KvRdrConfig, *row.setting, static_cast<unsigned>(value));
}

const std::vector<control_row> Controls{
    {"SpinEdit8", Kind::Spin, QStringLiteral("Адрес считывателя"), {}, 0, 255, &KvSetting("Addr")},
    {"ComboBox14",
     Kind::Combo,
     QStringLiteral("Тип Wiegand"),
     {QStringLiteral("W-26"), QStringLiteral("W-32"), QStringLiteral("W-34"), QStringLiteral("W-42"),
      QStringLiteral("W-50"), QStringLiteral("W-58")},
     0,
     0,
     &KvSetting("WigType")},
    {"ComboBox8",
     Kind::Combo,
     QStringLiteral("Полярность вх. LG LR SP"),
     {QStringLiteral("Управление -"), QStringLiteral("Управление +")},
     0,
     0,
     &KvSetting("EntryType")},
    {"ComboBox7",
     Kind::Combo,
     QStringLiteral("Тип Indala"),
     {QStringLiteral("Motorola"), QStringLiteral("MTS")},
     0,
     0,
     &KvSetting("IndalaType")},
    {"ComboBox18",
     Kind::Combo,
     QStringLiteral("Формат обр. QR кода"),
     {QStringLiteral("Только цифры"), QStringLiteral("4 Байта HEX UID")},
     0,
     0,
     &KvSetting("QrMode")},
    {"CheckBox12", Kind::Check, QStringLiteral("Расш. код Cotag"), {}, 0, 1, &KvSetting("ExtCtg")},
    {"CheckBox16", Kind::Check, QStringLiteral("Контр. Tампер"), {}, 0, 1, &KvSetting("KBSendTamperCode")},
    {"SpinEdit14",
     Kind::Spin,
     QStringLiteral("Период отпр.cтатуса\nтампера, мин."),
     {},
     0,
     255,
     &KvSetting("TamperStatusTime")},
    {"ComboBox6",
     Kind::Combo,
     QStringLiteral("Тип обработки Temic"),
     {QStringLiteral("Не передавать код"), QStringLiteral("Код Temic"), QStringLiteral("Заданный код"),
      QStringLiteral("Код клона")},
     0,
     0,
     &KvSetting("TemicMode")},
    {"CheckBox1", Kind::Check, QStringLiteral("Pin"), {}, 0, 1, &KvSetting("CardMask_Pin")},
    {"CheckBox2", Kind::Check, QStringLiteral("Temic"), {}, 0, 1, &KvSetting("CardMask_Temic")},
    {"CheckBox3", Kind::Check, QStringLiteral("Hid"), {}, 0, 1, &KvSetting("CardMask_Hid")},
    {"CheckBox4", Kind::Check, QStringLiteral("Em"), {}, 0, 1, &KvSetting("CardMask_Em")},
    {"CheckBox5", Kind::Check, QStringLiteral("Indala"), {}, 0, 1, &KvSetting("CardMask_Ind")},
    {"CheckBox6", Kind::Check, QStringLiteral("Cotag"), {}, 0, 1, &KvSetting("CardMask_Ctg")},
    {"CheckBox7", Kind::Check, QStringLiteral("Mifare"), {}, 0, 1, &KvSetting("CardMask_Mf")},
    {"CheckBox20", Kind::Check, QStringLiteral("Indala (не исп.)"), {}, 0, 1, &KvSetting("CardMask_int")},
    {"CheckBox17", Kind::Check, QStringLiteral("Контр. Звонок"), {}, 0, 1, &KvSetting("KBSendBellCode")},
    {"SpinEdit3", Kind::Spin, QStringLiteral("Количество цифр PIN"), {}, 0, 10, &KvSetting("KBDigitCount")},
    {"CheckBox15",
     Kind::Check,
     QStringLiteral("Двоично-десятичный код"),
     {},
     0,
     1,
     &KvSetting("KBBinDecFormat")},
    {"SpinEdit4", Kind::Spin, QStringLiteral("Таймаут набора кода"), {}, 1, 255, &KvSetting("KBTimeOut")},
    {"CheckBox14",
     Kind::Check,
     QStringLiteral("Двоично-десятичный код внешн. клавиатуры"),
     {},
     0,
     1,
     &KvSetting("BinDecFormatExtKb")},
    {"SpinEdit2",
     Kind::Spin,
     QStringLiteral("Стартовый байт\nпередачи кода данных\nблока"),
     {},
     0,
     15,
     &KvSetting("StartByte")},
    {"CheckBox19",
     Kind::Check,
     QStringLiteral("Инверсный порядок байт"),
     {},
     0,
     1,
     &KvSetting("CodeByteInvers")},
    {"CheckBox11",
     Kind::Check,
     QStringLiteral("Удалять младший байт для MF 7Б UID"),
     {},
     0,
     1,
     &KvSetting("TrimMf")},
    {"CheckBox21", Kind::Check, QStringLiteral("Алгоритм PAY версии 1"), {}, 0, 1, &KvSetting("OldPay")},
    {"CheckBox26",
     Kind::Check,
     QStringLiteral("Код по запросу\nна RS-485"),
     {},
     0,
     1,
     &KvSetting("CallOn485")},
    {"ComboBox1",
     Kind::Combo,
     QStringLiteral("Вирт. интерфейсы"),
     {QStringLiteral("Нет"), QStringLiteral("Эмуляция клав."), QStringLiteral("Эмуляция COM порта")},
     0,
     0,
     &KvSetting("AddPortMode")},
    {"ComboBox13",
     Kind::Combo,
     QStringLiteral("Формат кода по доп. портам"),
     {QStringLiteral("Не передавать"), QStringLiteral("Код в Dec"), QStringLiteral("Код в HEX"),
      QStringLiteral("Код в ASCII"), QStringLiteral("Код в пакете AddrCod"), QStringLiteral("SitecodeNumber"),
      QStringLiteral("Face-KL"), QStringLiteral("Код в пакете AddrTypeCod"), QStringLiteral("Dallas (Болид)"),
      QStringLiteral("Код в BIN"), QStringLiteral("SitecodeNumber без 0")},
     0,
     0,
     &KvSetting("RS485Mode")},
    {"SpinEdit12",
     Kind::Spin,
     QStringLiteral("Задержка в реж.\nэм. клав. 10мс+10х"),
     {},
     0,
     100,
     &KvSetting("TimeOutKBW")},
    {"AdvSpinEdit1", Kind::HexSpin, QStringLiteral("Префикс"), {}, 0, 255, &KvSetting("Prefix")},
    {"AdvSpinEdit2", Kind::HexSpin, QStringLiteral("Суффикс"), {}, 0, 255, &KvSetting("Sufix")},
    {"AdvSpinEdit3",
     Kind::HexSpin,
     QStringLiteral("Раздел. SiteNumber"),
     {},
     0,
     255,
     &KvSetting("DelimerSite")},
    {"CheckBox23", Kind::Check, QStringLiteral("Инверсный порядок байт"), {}, 0, 1, &KvSetting("ReversUid")},
    {"SpinEdit9", Kind::Spin, QStringLiteral("Стартовый байт"), {}, 0, 15, &KvSetting("stKey")},
    {"SpinEdit10", Kind::Spin, QStringLiteral("Длина кода"), {}, 0, 16, &KvSetting("lenKey")},
    {"CheckBox22",
     Kind::Check,
     QStringLiteral("Включать реле при считывании"),
     {},
     0,
     1,
     &KvSetting("ReleOnKey")},
    {"CheckBox24",
     Kind::Check,
     QStringLiteral("Запрет зеленый при считывании"),
     {},
     0,
     1,
     &KvSetting("LedOnKey")},
    {"CheckBox25",
     Kind::Check,
     QStringLiteral("Запрет зумер при считывании"),
     {},
     0,
     1,
     &KvSetting("BeepOnKey")},
    {"SpinEdit11", Kind::Spin, QString(), {}, 0, 3, &KvSetting("CountReRead")},
    {"ComboBox2",
     Kind::Combo,
     QStringLiteral("Режим"),
     {QStringLiteral("Обычный режим"), QStringLiteral("Открыто на долго"), QStringLiteral("Блокировка")},
     0,
     0,
     &KvSetting("DoorMode")},
    {"CheckBox8", Kind::Check, QStringLiteral("Триггерный режим"), {}, 0, 1, &KvSetting("TrigMode")},
    {"CheckBox9", Kind::Check, QStringLiteral("Режим сбора ключей"), {}, 0, 1, &KvSetting("SaveKeyMode")},
    {"CheckBox10", Kind::Check, QStringLiteral("Долго по кнопке"), {}, 0, 1, &KvSetting("LongOnBut")},
    {"ComboBox5",
     Kind::Combo,
     QStringLiteral("Схема звуковой сигнализации"),
     {QStringLiteral("Обычный режим"), QStringLiteral("Тихий режим"), QStringLiteral("Без звука")},
     0,
     0,
     &KvSetting("SoundMode")},
    {"ComboBox3",
     Kind::Combo,
     QStringLiteral("Тип контактов реле"),
     {QStringLiteral("NC"), QStringLiteral("NO")},
     0,
     0,
     &KvSetting("ReleType")},
    {"ComboBox4",
     Kind::Combo,
     QStringLiteral("Тип замка"),
     {QStringLiteral("Э-маг."), QStringLiteral("Э-мех.")},
     0,
     0,
     &KvSetting("LockType")},
    {"SpinEdit1", Kind::Spin, QStringLiteral("Время замка"), {}, 0, 255, &KvSetting("LockTime")},
    {"ComboBox9",
     Kind::Combo,
     QStringLiteral("Тип входа SN"),
     {QStringLiteral("NC"), QStringLiteral("NO")},
     0,
     0,
     &KvSetting("SnType")},
    {"ComboBox11",
     Kind::Combo,
     QStringLiteral("Назначение входа SN"),
     {QStringLiteral("Не назначено"), QStringLiteral("Кнопка Выход"), QStringLiteral("Геркон"),
      QStringLiteral("Аварийная разбл.")},
     0,
     0,
     &KvSetting("SnFunc")},
    {"ComboBox10",
     Kind::Combo,
     QStringLiteral("Тип входа SYN"),
     {QStringLiteral("NC"), QStringLiteral("NO")},
     0,
     0,
     &KvSetting("SynType")},
    {"ComboBox12",
     Kind::Combo,
     QStringLiteral("Назначение входа SYN"),
     {QStringLiteral("Не назначено"), QStringLiteral("Кнопка Выход"), QStringLiteral("Геркон"),
      QStringLiteral("Аварийная разбл.")},
     0,
     0,
     &KvSetting("SynFunc")},
    {"CheckBox18", Kind::Check, QStringLiteral("Разрешить SOAA"), {}, 0, 1, &KvSetting("SOAAEn")},
    {"SpinEdit5", Kind::Spin, QString(), {}, 0, 65535, &KvSetting("SOAASiteId")},
    {"SpinEdit6", Kind::Spin, QString(), {}, 0, 65535, &KvSetting("SOAADorId")},
    {"SpinEdit7",
     Kind::Spin,
     QStringLiteral("SOAA Door Group Id"),
     {},
     1,
     255,
     &KvSetting("SOAAExtLockTime")},
    {"ComboBox15",
     Kind::Combo,
     QStringLiteral("Состояние"),
     {QStringLiteral("Приложение"), QStringLiteral("Обновление прошивки")},
     0,
     0,
     &KvSetting("AppState")},
    {"ComboBox16",
     Kind::Combo,
     QStringLiteral("Режим"),
     {QStringLiteral("Считыватель"), QStringLiteral("Контроллер"), QStringLiteral("SOAA"),
      QStringLiteral("OSDP")},
     0,
     0,
     &KvSetting("Mode")},
};

// Line edits that hold byte codes as hexadecimal text. They are kept apart from Controls because
// their values are byte buffers, not ints.
struct hex_row {
    const char* name;
    QString caption;
    const TKvSettingRow* setting;
};

// Four fields, each checked for its caption and its 16-character limit and compared with the model
// as hex text.
const std::vector<hex_row> HexFields{
    {"Edit1", QStringLiteral("Спец. код для Temic"), &KvSetting("SpecCodesTemic")},
    {"Edit2", QStringLiteral("Код Тампер норма"), &KvSetting("SpecCodesTamperNorm")},
    {"Edit3", QStringLiteral("Код Тампер тревога"), &KvSetting("SpecCodesTamperWarn")},
    {"Edit4", QStringLiteral("Код клавиши Звонок"), &KvSetting("KBBellCod")},
};

// Copies the setting's bytes into a TKvcode so the tests can format them with BufToHexCodeString
// and compare them with an edit's text.
TKvcode CodeOf(const R& r, const hex_row& row) {
    TKvcode code;
    KvSettingBytes(r.KvRdrConfig, *row.setting, &code);
    return code;
}

// Gets a control's caption the way a user sees it: a check box carries its own text, and any other
// control is named by the QLabel whose buddy it is. Returns an empty string when there is no such
// label.
QString CaptionOf(const QWidget* control) {
    if (const auto* check = qobject_cast<const QCheckBox*>(control))
        return check->text();
    // Searches every label in the control's top-level window, not only its siblings, because a
    // caption label may sit in another layout or group; the first match wins.
    for (const QLabel* label : control->window()->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label->text();
    return {};
}

QStringList ItemsOf(const QComboBox* combo) {
    // Collects the item texts in order, so comparing with row.items checks both the count and the
    // order.
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// A value other than the control's current one, inside its range.
int OtherValue(const control_row& row, int current) {
    // Returns the top of the range unless the control is already there, in which case it returns
    // min. For example, an unchecked box (0) gives 1 and a checked one gives 0. A two-item combo
    // at index 1 gives 0. SpinEdit4 (1..255) at 255 gives 1. A combo with nothing selected (-1)
    // gives its last index.
    const int top = row.kind == Kind::Combo ? static_cast<int>(row.items.size()) - 1 : row.max;
    return current == top ? row.min : top;
}

int Shown(const QWidget* control) {
    // Precondition: the control is a QSpinBox, a QComboBox or a QCheckBox. The last branch
    // dereferences the QCheckBox cast without a check. A combo with nothing selected reports -1.
    if (const auto* spin = qobject_cast<const QSpinBox*>(control))
        return spin->value();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentIndex();
    return qobject_cast<const QCheckBox*>(control)->isChecked() ? 1 : 0;
}

void Show(QWidget* control, int value) {
    // Changes the value through the widget's own setter, as an edit would. The edit-back checks
    // rely on the window reacting to the change signals these setters emit. For a check box, any
    // nonzero value checks it.
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(value);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentIndex(value);
    else
        qobject_cast<QCheckBox*>(control)->setChecked(value != 0);
}

// ComboBox15 and ComboBox16 are the two table rows whose controls StartState expects to be
// disabled. For them the round trip checks only what the model shows, not an edit back.
bool DisplayOnly(const control_row& row) {
    return QLatin1String(row.name) == QLatin1String("ComboBox15") ||
           QLatin1String(row.name) == QLatin1String("ComboBox16");
}

// Adds nothing to window_test, which supplies open_window, find, enabled and the window under
// test.
class window_controls : public window_test {};

TEST_F(window_controls, EveryControlHasItsCaptionItemsAndRange) {
    // Checks only the freshly built window's layout; no reader is involved.
    open_window();
    for (const control_row& row : Controls) {
        SCOPED_TRACE(row.name);
        QWidget* control = find<QWidget>(row.name);
        // ASSERT ends the whole test at the first missing control, because the checks below would
        // dereference it.
        ASSERT_NE(control, nullptr);
        if (!row.caption.isEmpty()) {
            EXPECT_EQ(CaptionOf(control), row.caption);
        }
        switch (row.kind) {
        case Kind::Spin:
        case Kind::HexSpin: {
            auto* spin = qobject_cast<QSpinBox*>(control);
            ASSERT_NE(spin, nullptr);
            EXPECT_EQ(spin->minimum(), row.min);
            EXPECT_EQ(spin->maximum(), row.max);
            // Tells hexadecimal spin boxes from decimal ones by their display base: 16 for HexSpin
            // rows, 10 for the rest.
            EXPECT_EQ(spin->displayIntegerBase(), row.kind == Kind::HexSpin ? 16 : 10);
            break;
        }
        case Kind::Combo: {
            auto* combo = qobject_cast<QComboBox*>(control);
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(ItemsOf(combo), row.items);
            // A non-editable combo lets the user pick only the listed items, so the current index
            // is always a valid ordinal or -1.
            EXPECT_FALSE(combo->isEditable());
            break;
        }
        case Kind::Check:
            EXPECT_NE(qobject_cast<QCheckBox*>(control), nullptr);
            break;
        }
    }
    for (const hex_row& row : HexFields) {
        auto* edit = find<QLineEdit>(row.name);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(CaptionOf(edit), row.caption);
        // 16 characters is enough for 16 hex digits. HexCodeFieldKeys shows that extra typed
        // digits are dropped.
        EXPECT_EQ(edit->maxLength(), 16);
    }
}

// For each row: the model gets a value the control does not show, SetValue must then display it,
// and an edit of the control must reach the model at once, with no explicit write.
TEST_F(window_controls, ModelValuesShowAfterSetValueAndEditsReachTheModel) {
    open_window();
    // The window and the test share this object, so changes made here are what SetValue reads.
    R& rdr = *window->rdr();
    for (const control_row& row : Controls) {
        SCOPED_TRACE(row.name);
        QWidget* control = find<QWidget>(row.name);
        // The value is chosen from what is shown now, so the check after SetValue cannot pass
        // unless SetValue actually updates the control.
        const int value = OtherValue(row, Shown(control));
        Set(rdr, row, value);
        // Confirms that the setting itself stores the value, so a later failure points at the
        // window and not at the table row.
        ASSERT_EQ(Get(rdr, row), value);
        window->SetValue();
        EXPECT_EQ(Shown(control), value);
        if (DisplayOnly(row))
            continue;
        // Trace for CheckBox1: shown 0, model set to 1, SetValue shows 1, the edit goes to 0, and
        // the model must read 0.
        const int edited = OtherValue(row, value);
        Show(control, edited);
        EXPECT_EQ(Get(rdr, row), edited);
    }
}

TEST_F(window_controls, HexCodesShowAfterSetValueAndReachTheModelOnWrite) {
    open_window();
    R& rdr = *window->rdr();
    // The codes are written straight into the config fields, bypassing the setting table, with
    // different lengths: 8 bytes, 1 byte, 2 bytes, and 8 bytes with leading zeros.
    rdr.KvRdrConfig.SpecCodes.Temic = R::HexCodeStringToTbuf(QStringLiteral("0102030405060708"));
    rdr.KvRdrConfig.SpecCodes.TamperNorm = R::HexCodeStringToTbuf(QStringLiteral("A1"));
    rdr.KvRdrConfig.SpecCodes.TamperWarn = R::HexCodeStringToTbuf(QStringLiteral("FFEE"));
    rdr.KvRdrConfig.KBSetting.BellCod = R::HexCodeStringToTbuf(QStringLiteral("00000000000000BE"));
    window->SetValue();
    for (const hex_row& row : HexFields)
        EXPECT_EQ(find<QLineEdit>(row.name)->text(), R::BufToHexCodeString(CodeOf(rdr, row))) << row.name;

    // Typing changes nothing in the model until a write takes the texts.
    find<QLineEdit>("Edit1")->setText(QStringLiteral("ABCDEF"));
    // Comparing with the text parsed earlier assumes that an 8-byte code formats back to the same
    // 16 digits.
    EXPECT_EQ(R::BufToHexCodeString(rdr.KvRdrConfig.SpecCodes.Temic), QStringLiteral("0102030405060708"));
}

// Values the controls cannot show are shown at the nearest end of their range; the reader keeps
// what it holds until the installer edits the control, and then gets what the control shows.
struct clamp_case {
    // objectName of the QSpinBox under test; SpinEdit3 appears in two cases.
    const char* control;
    // Writes a value outside the spin box's range straight into the model.
    void (*put)(R&);
    // What the model must still hold after SetValue; it equals what put wrote.
    int held;
    // What the spin box shows: the nearer end of its range.
    int shown;
    // Chosen to differ from shown, because QSpinBox emits no change when setValue repeats the
    // current value, and the model would then keep held.
    int edited;
    // Reads the setting back, cut to its low byte with uint8_t, for comparison with held and
    // edited.
    int (*stored)(const R&);
};

// Trace for the first case: KBTimeOut 0 is shown as 1 (the minimum of SpinEdit4), the model still
// reads 0, and typing 2 stores 2.
TEST_F(window_controls, OutOfRangeValuesShowClampedAndStayAsReadUntilEdited) {
    const clamp_case cases[] = {
        {"SpinEdit4", [](R& r) { KvSettingSet(r.KvRdrConfig, KvSetting("KBTimeOut"), 0); }, 0, 1, 2,
         [](const R& r) {
             // The same cast-to-byte read is repeated in each case, naming that case's setting.
             return int(static_cast<std::uint8_t>(KvSettingGet(r.KvRdrConfig, KvSetting("KBTimeOut"))));
         }},
        {"SpinEdit3", [](R& r) { KvSettingSet(r.KvRdrConfig, KvSetting("KBDigitCount"), 11); }, 11, 10, 9,
         [](const R& r) {
             return int(static_cast<std::uint8_t>(KvSettingGet(r.KvRdrConfig, KvSetting("KBDigitCount"))));
         }},
        {"SpinEdit3", [](R& r) { KvSettingSet(r.KvRdrConfig, KvSetting("KBDigitCount"), 15); }, 15, 10, 4,
         [](const R& r) {
             return int(static_cast<std::uint8_t>(KvSettingGet(r.KvRdrConfig, KvSetting("KBDigitCount"))));
         }},
        {"SpinEdit12", [](R& r) { KvSettingSet(r.KvRdrConfig, KvSetting("TimeOutKBW"), 200); }, 200, 100, 99,
         [](const R& r) {
             return int(static_cast<std::uint8_t>(KvSettingGet(r.KvRdrConfig, KvSetting("TimeOutKBW"))));
         }},
        {"SpinEdit10", [](R& r) { KvSettingSet(r.KvRdrConfig, KvSetting("lenKey"), 40); }, 40, 16, 8,
         [](const R& r) {
             return int(static_cast<std::uint8_t>(KvSettingGet(r.KvRdrConfig, KvSetting("lenKey"))));
         }},
        {"SpinEdit7", [](R& r) { KvSettingSet(r.KvRdrConfig, KvSetting("SOAAExtLockTime"), 0); }, 0, 1, 3,
         [](const R& r) {
             return int(static_cast<std::uint8_t>(KvSettingGet(r.KvRdrConfig, KvSetting("SOAAExtLockTime"))));
         }},
    };
    // One window serves all cases in turn, so each case starts with the value the previous case
    // left.
    open_window();
    for (const clamp_case& c : cases) {
        SCOPED_TRACE(c.control);
        c.put(*window->rdr());
        window->SetValue();
        auto* spin = find<QSpinBox>(c.control);
        EXPECT_EQ(spin->value(), c.shown);
        // Showing a clamped value must not write it back; only a real edit may change what the
        // reader holds.
        EXPECT_EQ(c.stored(*window->rdr()), c.held);
        spin->setValue(c.edited);
        EXPECT_EQ(c.stored(*window->rdr()), c.edited);
    }
}

TEST_F(window_controls, HexSpinFieldsShowAndTakeHexadecimal) {
    open_window();
    // Keyboard input needs the controls enabled. StartState shows the locked groups disabled on a
    // fresh window, and Qt sends no key events to a disabled widget.
    window->LockContr(true, true);
    KvSettingSet(window->rdr()->KvRdrConfig, KvSetting("Prefix"), 0x0D);
    window->SetValue();
    auto* prefix = find<QSpinBox>("AdvSpinEdit1");
    // 0x0D is shown as two uppercase hex digits.
    EXPECT_EQ(prefix->text(), QStringLiteral("0D"));
    // Selecting all makes the typed digits replace the old text instead of being inserted into it.
    prefix->selectAll();
    QTest::keyClicks(prefix, QStringLiteral("fe"));
    // Return commits the typed text, so the value and the model update here rather than on focus
    // loss.
    QTest::keyClick(prefix, Qt::Key_Return);
    EXPECT_EQ(prefix->value(), 0xFE);
    EXPECT_EQ(static_cast<std::uint8_t>(KvSettingGet(window->rdr()->KvRdrConfig, KvSetting("Prefix"))), 0xFE);
}

TEST_F(window_controls, ListOrdinalOutsideTheItemsSelectsNothing) {
    open_window();
    // ComboBox13 has 11 items (indices 0..10), so ordinal 12 has no item.
    KvSettingSet(window->rdr()->KvRdrConfig, KvSetting("RS485Mode"), 12);
    // ComboBox11 has 4 items, so ordinal 6 has no item.
    KvSettingSet(window->rdr()->KvRdrConfig, KvSetting("SnFunc"),
                 static_cast<unsigned>(static_cast<TKvLineFunc>(6)));
    // ComboBox14 is derived from the frame length, not from a stored ordinal.
    window->rdr()->KvRdrConfig.WigLeng = 40; // a frame length the list does not offer
    window->SetValue();
    EXPECT_EQ(find<QComboBox>("ComboBox13")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("ComboBox11")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("ComboBox14")->currentIndex(), -1);
    // Nothing selected writes nothing back.
    EXPECT_EQ(static_cast<std::uint8_t>(KvSettingGet(window->rdr()->KvRdrConfig, KvSetting("RS485Mode"))),
              12);
    // The frame length is compared directly, because its combo maps lengths to items rather than
    // storing an index.
    EXPECT_EQ(window->rdr()->KvRdrConfig.WigLeng, 40);
    // Choosing the first item is an edit like any other.
    find<QComboBox>("ComboBox14")->setCurrentIndex(0);
    // Index 0 maps back to a length of 26, not to the ordinal 0.
    EXPECT_EQ(window->rdr()->KvRdrConfig.WigLeng, 26);
}

TEST_F(window_controls, HexCodeFieldKeys) {
    open_window();
    window->LockContr(true, true);
    auto* edit = find<QLineEdit>("Edit1");
    // The edit starts with valid text so that the rejected keys below can be seen to leave it
    // unchanged.
    edit->setText(QStringLiteral("12AB"));
    edit->setCursorPosition(4);
    // A letter beyond F is refused, both as a single key and in the typed run below, and so are
    // '-' and space.
    QTest::keyClick(edit, Qt::Key_G);
    QTest::keyClicks(edit, QStringLiteral("g-z "));
    EXPECT_EQ(edit->text(), QStringLiteral("12AB"));
    // Lowercase hex digits are accepted and shown in uppercase.
    QTest::keyClicks(edit, QStringLiteral("cf9"));
    EXPECT_EQ(edit->text(), QStringLiteral("12ABCF9"));
    QTest::keyClick(edit, Qt::Key_Left);
    // Backspace with the cursor inside the text clears the whole field, as the expected empty text
    // shows, rather than deleting one digit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString());
    // 18 digits are typed; only the first 16 are kept, in uppercase, matching the 16-character
    // limit.
    QTest::keyClicks(edit, QStringLiteral("0123456789abcdef01"));
    EXPECT_EQ(edit->text(), QStringLiteral("0123456789ABCDEF"));
}

TEST_F(window_controls, StartState) {
    open_window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("KelvantoReaderConfig v.18.0"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(find<QRadioButton>("RadioButton1")->isChecked());
    EXPECT_EQ(find<QRadioButton>("RadioButton2")->text(), QStringLiteral("RS485"));
    EXPECT_EQ(find<QRadioButton>("RadioButton3")->text(), QStringLiteral("Терминал KL-40 Face (X)"));
    // On a fresh window these controls are disabled, including the two display-only combos of the
    // Controls table.
    for (const char* name :
         {"SpinEdit13", "AdvIPEdit1", "RzEdit4", "RzBitBtn7", "RzBitBtn8", "ComboBox15", "ComboBox16"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_EQ(find<QLineEdit>("AdvIPEdit1")->text(), QStringLiteral("10.0.0.150"));
    EXPECT_EQ(find<QLineEdit>("RzEdit4")->text(), QStringLiteral("40617395"));
    EXPECT_TRUE(find<QPushButton>("RzBitBtn2")->isHidden());
    EXPECT_EQ(find<QPushButton>("RzBitBtn6")->text(), QStringLiteral("Загрузить прошивку"));
    EXPECT_EQ(CaptionOf(find<QLineEdit>("RzEdit1")), QStringLiteral("Файл прошивки"));
    EXPECT_EQ(CaptionOf(find<QLineEdit>("RzEdit2")), QStringLiteral("Дата файла"));
    EXPECT_EQ(find<QToolButton>("RzToolButton1")->text(), QStringLiteral("Считать конфиг"));
    EXPECT_EQ(find<QToolButton>("RzToolButton2")->text(), QStringLiteral("Записать конфиг"));
    EXPECT_EQ(find<QToolButton>("RzToolButton3")->text(), QStringLiteral("Сбросить на заводские настр."));

    auto* pages = find<QTabWidget>("RzPageControl1");
    ASSERT_EQ(pages->count(), 4);
    const QStringList titles{QStringLiteral("Настройки считывателя"),
                             QStringLiteral("Настройки автономного контроллера"),
                             QStringLiteral("Настройки режима SOAA"), QStringLiteral("Эмиссия карт")};
    // The object names of the tab pages are fixed, so each page can be found by name as well as by
    // position.
    const char* sheets[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->tabText(i), titles[i]);
        EXPECT_EQ(pages->widget(i)->objectName(), QLatin1String(sheets[i]));
    }
    EXPECT_EQ(pages->currentIndex(), 0);
    // Pages 2 and 3 exist but are hidden on a fresh window.
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_FALSE(pages->isTabVisible(3));

    const std::pair<const char*, QString> groups[] = {
        {"GroupBox1", QStringLiteral("Маска типов карт")},
        {"GroupBox2", QStringLiteral("Настройки контроллера")},
        {"GroupBox3", QStringLiteral("Настройки считывателя")},
        {"GroupBox4", QStringLiteral("Настройки доп. интерфейсов")},
        {"GroupBox5", QStringLiteral("Считыватель с клавиатурой")},
        {"GroupBox6", QStringLiteral("Настройки SOAA")},
        {"GroupBox7", QStringLiteral("Настройки работы с картами Mifare ")},
        {"GroupBox10", QStringLiteral("Доп. настройки")},
    };
    for (const auto& [name, caption] : groups) {
        EXPECT_EQ(find<QGroupBox>(name)->title(), caption);
        // No reader in the empty device tree: every locked group stays disabled.
        const bool open = QLatin1String(name) == QLatin1String("GroupBox10");
        // Only GroupBox10 is expected to be enabled.
        EXPECT_EQ(enabled(name), open) << name;
    }
}

TEST_F(window_controls, FaceTerminalDisablesTheControlsItsReaderDoesWithout) {
    open_window();
    const char* unused[] = {"CheckBox26",   "ComboBox1",    "ComboBox13",  "SpinEdit12",
                            "AdvSpinEdit1", "AdvSpinEdit2", "AdvSpinEdit3"};
    // LockContr(true, true) runs first so that the controls are enabled; that way the disabled
    // state checked next can only come from LockForFx.
    window->LockContr(true, true);
    window->LockForFx(true);
    for (const char* name : unused)
        EXPECT_FALSE(find<QWidget>(name)->isEnabledTo(window.get())) << name;
    // CheckBox23 is the one control checked to stay enabled.
    EXPECT_TRUE(find<QWidget>("CheckBox23")->isEnabledTo(window.get()));
    // LockForFx(false) must restore every control it disabled.
    window->LockForFx(false);
    for (const char* name : unused)
        EXPECT_TRUE(find<QWidget>(name)->isEnabledTo(window.get())) << name;
}

TEST_F(window_controls, ProgressCallbackDrivesTheBar) {
    open_window();
    auto* bar = find<QProgressBar>("RzProgressBar2");
    // The first argument is the position and the second the maximum; -1 leaves that part
    // unchanged. Trace: (0,6) gives 0/6, (4,-1) gives 4/6, (-1,10) gives 4/10, and (0,0) resets
    // the position.
    window->SetPrgProc2(0, 6);
    EXPECT_EQ(bar->maximum(), 6);
    EXPECT_EQ(bar->value(), 0);
    window->SetPrgProc2(4, -1);
    EXPECT_EQ(bar->maximum(), 6);
    EXPECT_EQ(bar->value(), 4);
    window->SetPrgProc2(-1, 10);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 4);
    window->SetPrgProc2(0, 0);
    EXPECT_EQ(bar->value(), 0);
    // In a QProgressBar, a minimum equal to the maximum shows a busy animation, so a zero total
    // must not be used as the maximum.
    EXPECT_GT(bar->maximum(), bar->minimum()); // an empty bar, not a busy indicator
}

TEST_F(window_controls, ProfileListAndCapabilityGrid) {
    open_window();
    R& rdr = *window->rdr();
    TKvCardProf card;
    card.IsUsed = true;
    // One card profile and one mobile profile are each marked used.
    rdr.SetProfCard(card);
    TKvMobProf mob;
    mob.IsUsed = true;
    rdr.SetProfMob(mob);
    // Bits 0, 11, 19 and 25 are set. The grid has rows 0..19, so bit 25 has no row and must not
    // add one.
    rdr.KvRdrType.FuncFlag = (1u << 0) | (1u << 11) | (1u << 19) | (1u << 25);
    window->SetValue();

    auto* profiles = find<QTableWidget>("StringGrid2");
    // One header row plus one row per used profile. The mobile profile is listed first even though
    // the card profile was set first.
    ASSERT_EQ(profiles->rowCount(), 3);
    ASSERT_EQ(profiles->columnCount(), 2);
    const QString expected[3][2] = {{QStringLiteral("№"), QStringLiteral("Тип профиля")},
                                    {QStringLiteral("1"), QStringLiteral("Kelvanto Access Mobile")},
                                    {QStringLiteral("2"), QStringLiteral("Профиль карты")}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(profiles->item(r, c)->text(), expected[r][c]) << r << "," << c;
    }

    auto* grid = find<QTableWidget>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), 20);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("HID_EM"));
    EXPECT_EQ(grid->item(19, 0)->text(), QStringLiteral("ODSP"));
    EXPECT_EQ(grid->item(11, 0)->text(), QStringLiteral("USB_HID"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(grid->item(i, 1)->text(), (i == 0 || i == 11 || i == 19) ? QStringLiteral("+") : QString())
            << i;

    rdr.SetProfCard({});
    rdr.SetProfMob({});
    // LoadGrid rebuilds the profile list from the model, leaving only the header once both
    // profiles are cleared.
    window->LoadGrid();
    EXPECT_EQ(profiles->rowCount(), 1);
    // LockContr(false, false) also cuts the capability grid back to its header row.
    window->LockContr(false, false);
    EXPECT_EQ(grid->rowCount(), 1);
}

} // namespace
