// What the window reads, it writes back without changing a bit of the reader's memory but the
// write's own mark; an edit changes the edited setting's bits and nothing else. Held over random
// settings and profile blocks of a simulated USB reader, driven through the window's controls.
#include "window_fixture.h"

#include "SettingsControlTable.h"
#include "Unit2.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t SettingsBankSize = 4 * 32;
constexpr std::size_t ProfileBankSize = 5 * 32;

// KV_PROPERTY_SEED replays a failure; the seed is printed with it.
std::uint32_t Seed() {
    const char* given = std::getenv("KV_PROPERTY_SEED");
    return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0)) : 0x77696E64u;
}

struct held_memory {
    Bytes settings = Bytes(SettingsBankSize, 0);
    Bytes profiles = Bytes(ProfileBankSize, 0);
};

// Random settings record (the PIN stays the one the window knows) and random profile slots,
// marked in use more often than chance would so that every profile type is decoded.
held_memory RandomMemory(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    held_memory held;
    for (std::size_t i = 0; i < sizeof(TKvRdrConfig); ++i)
        held.settings[i] = static_cast<std::uint8_t>(byte(random));
    held.settings[offsetof(TKvRdrConfig, Pin)] = 0;
    held.settings[offsetof(TKvRdrConfig, Pin) + 1] = 0;
    // Now and then a value the controls cannot show: a keypad time-out or lock time of 0.
    if (byte(random) < 64)
        held.settings[offsetof(TKvRdrConfig, KBSetting) + offsetof(TKvKBSetting, TimeOut)] = 0;
    if (byte(random) < 64)
        held.settings[offsetof(TKvRdrConfig, SOAASetting) + offsetof(TKvSOAASetting, ExtLockTime)] = 0;
    for (std::size_t slot = 0; slot < ProfileBankSize; slot += 32) {
        for (std::size_t i = 0; i < 32; ++i)
            held.profiles[slot + i] = static_cast<std::uint8_t>(byte(random));
        if (byte(random) < 160)
            held.profiles[slot + 1] |= 0x80;
    }
    return held;
}

TKvRdrConfig& Record(Bytes& settings) {
    return *reinterpret_cast<TKvRdrConfig*>(settings.data());
}

// One edit of the installer: the control's new value and what it does to the held memory.
struct edit {
    QString control;
    QString value;
};

class window_roundtrip : public window_test {
protected:
    void Click(const char* name) { find<QAbstractButton>(name)->click(); }
    QString Pane2() const { return find<QLabel>("RzStatusPane2")->text(); }

    // Changes one control the installer can reach to another value and applies the same
    // change to `expected` through the setting table.
    edit EditOne(std::mt19937& random, Bytes& expected) {
        std::vector<const TKvSettingControl*> editable;
        for (const TKvSettingControl& control : KvSettingControls())
            if (!control.hidden && control.kind != TKvControlKind::DisplayCombo)
                editable.push_back(&control);
        const std::size_t codes = KvHexCodeFields().size();
        const std::size_t pick =
            std::uniform_int_distribution<std::size_t>(0, editable.size() + codes - 1)(random);
        if (pick >= editable.size()) {
            const TKvHexCodeField& field = KvHexCodeFields()[pick - editable.size()];
            static const char Digits[] = "0123456789ABCDEF";
            QString text;
            const int length = std::uniform_int_distribution<int>(0, 16)(random);
            for (int i = 0; i < length; ++i)
                text += QLatin1Char(Digits[std::uniform_int_distribution<int>(0, 15)(random)]);
            find<QLineEdit>(field.name)->setText(text);
            const TKvcode code = TKvReaderConfig::HexCodeStringToTbuf(text);
            KvSetSettingBytes(Record(expected), *field.setting, &code);
            return {QLatin1String(field.name), text};
        }
        const TKvSettingControl& control = *editable[pick];
        QWidget* widget = find<QWidget>(control.name);
        int value = 0;
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            do
                value = std::uniform_int_distribution<int>(spin->minimum(), spin->maximum())(random);
            while (value == spin->value());
            spin->setValue(value);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            do
                value = std::uniform_int_distribution<int>(0, combo->count() - 1)(random);
            while (value == combo->currentIndex());
            combo->setCurrentIndex(value);
        } else {
            auto* check = qobject_cast<QCheckBox*>(widget);
            value = check->isChecked() ? 0 : 1;
            check->setChecked(value != 0);
        }
        KvSettingSet(Record(expected), *control.setting, static_cast<unsigned>(value));
        return {QLatin1String(control.name), QString::number(value)};
    }
};

QString FirstDifference(const char* bank, const Bytes& expected, const Bytes& stored) {
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != stored.at(i))
            return QStringLiteral("%1 byte %2: expected %3, stored %4")
                .arg(QLatin1String(bank))
                .arg(i)
                .arg(expected[i], 2, 16, QLatin1Char('0'))
                .arg(stored[i], 2, 16, QLatin1Char('0'));
    return {};
}

TEST_F(window_roundtrip, ReadThenWriteChangesOnlyWhatTheInstallerEdited) {
    usb_line line(tree);
    kvsim::simulated_reader& reader = line.bus.attach(0, Identity());
    // No reader here stays silent: the link's own read time, so that a loaded machine's slow
    // answer is not taken for a fault (the shortened one failed a case under load).
    open_window([](TForm1Env& env) {
        env.PrepareRdr = [](TKvReaderConfig& rdr) { rdr.Waits() = {0, 0, 0, 0, KvHidReadMs}; };
    });
    const std::uint32_t seed = Seed();
    std::mt19937 random(seed);
    constexpr int Cases = 300;
    for (int n = 0; n < Cases; ++n) {
        const held_memory held = RandomMemory(random);
        {
            const auto hold = line.bus.hold();
            ASSERT_TRUE(reader.state().settings.store(0, held.settings));
            ASSERT_TRUE(reader.state().settings.store(1, held.profiles));
        }
        Click("RzToolButton1");
        ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана")) << "case " << n;

        Bytes expected = held.settings;
        Record(expected).DefSettiing = 1; // the mark of an ordinary write
        // Every other case leaves the controls as read; every third opens the profile editor and
        // saves without an edit.
        std::optional<edit> edited;
        if (n % 2 == 1)
            edited = EditOne(random, expected);
        if (n % 3 == 2) {
            bool shown = false;
            QTimer::singleShot(0, window.get(), [this, &shown] {
                shown = window->form2()->isVisible();
                window->form2()->findChild<QAbstractButton*>(QStringLiteral("SaveButton"))->click();
            });
            Click("RzBitBtn1");
            ASSERT_TRUE(shown) << "case " << n;
        }
        Click("RzToolButton2");
        ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация записана")) << "case " << n;

        Bytes storedSettings;
        Bytes storedProfiles;
        {
            const auto hold = line.bus.hold();
            storedSettings = reader.state().settings.stored(0);
            storedProfiles = reader.state().settings.stored(1);
        }
        QString fault = FirstDifference("settings", expected, storedSettings);
        if (fault.isEmpty())
            fault = FirstDifference("profiles", held.profiles, storedProfiles);
        ASSERT_TRUE(fault.isEmpty()) << "seed " << seed << " case " << n << ": " << fault.toStdString()
                                     << (edited ? " after editing " + edited->control.toStdString() + " to " +
                                                      edited->value.toStdString()
                                                : std::string(" without edits"));
    }
}

} // namespace
