// The main window's settings controls and the settings model: filling, editing, locking.
#include "Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Controls a face terminal's built-in reader does without.
constexpr const char* FaceUnusedControls[] = {"CheckBox26",   "ComboBox1",    "ComboBox13",  "SpinEdit12",
                                              "AdvSpinEdit1", "AdvSpinEdit2", "AdvSpinEdit3"};

// The groups LockContr switches; the additional settings stay usable.
constexpr TKvSettingsGroup LockedGroups[] = {TKvSettingsGroup::CardMask, TKvSettingsGroup::Controller,
                                             TKvSettingsGroup::Reader,   TKvSettingsGroup::AddIface,
                                             TKvSettingsGroup::Keyboard, TKvSettingsGroup::Soaa,
                                             TKvSettingsGroup::Mifare};

// Extra pixels added to each profile-list column after it is sized to its contents.
constexpr int GridPadding = 4;

// The table takes ownership of each new item.
void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
    grid->setItem(row, column, new QTableWidgetItem(text));
}

} // namespace

// Wires every setting control to write edits into Rdr through its set function; edits made while
// there is no Rdr are dropped.
void TForm1::ConnectSettingControls() {
    for (const TKvSettingControl& control : KvSettingControls()) {
        QWidget* widget = FSettingWidgets.value(QLatin1String(control.name));
        // The set function is captured by value, so the lambda stays valid after the loop ends.
        const auto store = [this, set = control.set](int value) {
            if (Rdr)
                set(*Rdr, value);
        };
        switch (control.kind) {
        case TKvControlKind::Spin:
        case TKvControlKind::HexSpin:
            connect(static_cast<QSpinBox*>(widget), &QSpinBox::valueChanged, this, store);
            break;
        case TKvControlKind::Combo:
            connect(static_cast<QComboBox*>(widget), &QComboBox::currentIndexChanged, this,
                    [store](int index) {
                        // The -1 index of an empty selection is never written into the model.
                        if (index >= 0)
                            store(index);
                    });
            break;
        case TKvControlKind::Check:
            // toggled's bool becomes 1 or 0 in the model.
            connect(static_cast<QCheckBox*>(widget), &QCheckBox::toggled, this, store);
            break;
        case TKvControlKind::DisplayCombo:
            break;
        }
    }
}

// Fills every control from Rdr, which must be present, since it is dereferenced throughout.
bool TForm1::SetValue() {
    // A face terminal's controls are locked before filling, so those it does without end up
    // disabled.
    LockForFx(Rdr->ConType() == TConType::CtIP);
    for (const TKvSettingControl& control : KvSettingControls()) {
        QWidget* widget = FSettingWidgets.value(QLatin1String(control.name));
        // Blocking signals keeps the filling from running the store lambdas and writing the shown
        // values back into Rdr.
        const QSignalBlocker blocker(widget);
        const int value = control.get(*Rdr);
        switch (control.kind) {
        case TKvControlKind::Spin:
        case TKvControlKind::HexSpin:
            // A value outside the range shows clamped; the model keeps what the reader holds
            // until the installer edits the control.
            static_cast<QSpinBox*>(widget)->setValue(value);
            break;
        case TKvControlKind::Combo:
        case TKvControlKind::DisplayCombo:
            static_cast<QComboBox*>(widget)->setCurrentIndex(value);
            break;
        case TKvControlKind::Check:
            // Any non-zero value shows as checked.
            static_cast<QCheckBox*>(widget)->setChecked(value != 0);
            break;
        }
    }
    for (const TKvHexCodeField& field : KvHexCodeFields())
        FHexEdits.value(QLatin1String(field.name))
            ->setText(TKvReaderConfig::BufToHexCodeString(field.get(*Rdr)));

    // Shows "[serial] version" in the right-hand pane.
    RzStatusPane1->setText(QStringLiteral("[") + Rdr->SerNumber() + QStringLiteral("] ") + Rdr->Version());
    ShowCapabilities();
    // The result is LoadGrid's, which is always true.
    return LoadGrid();
}

// Writes one row per capability name, marking with "+" each flag set at the same position.
void TForm1::ShowCapabilities() {
    const TKvFuncFlag flags = Rdr->FuncFlag();
    StringGrid1->clearContents();
    StringGrid1->setRowCount(KvFuncFlagNameCount);
    for (int i = 0; i < KvFuncFlagNameCount; ++i) {
        SetCell(StringGrid1, i, 0, QLatin1String(KvFuncFlagNames[static_cast<std::size_t>(i)]));
        SetCell(StringGrid1, i, 1, flags[static_cast<std::size_t>(i)] ? QStringLiteral("+") : QString());
    }
}

// Returns the grid to the single empty row it was built with.
void TForm1::ClearCapabilities() {
    StringGrid1->clearContents();
    StringGrid1->setRowCount(1);
}

// Writes a header row plus one numbered row per profile in use, in the order mobile, pay, card;
// with only pay and card in use there are 3 rows, numbered 1 for pay and 2 for card.
bool TForm1::LoadGrid() {
    QStringList used;
    if (Rdr->ProfMob().IsUsed)
        used << QStringLiteral("Kelvanto Access Mobile");
    if (Rdr->ProfPay().IsUsed)
        used << QStringLiteral("Apple\\Google Pay");
    if (Rdr->ProfCard().IsUsed)
        used << QStringLiteral("Профиль карты");

    StringGrid2->clearContents();
    StringGrid2->setColumnCount(2);
    StringGrid2->setRowCount(1 + static_cast<int>(used.size()));
    SetCell(StringGrid2, 0, 0, QStringLiteral("№"));
    SetCell(StringGrid2, 0, 1, QStringLiteral("Тип профиля"));
    for (int i = 0; i < used.size(); ++i) {
        SetCell(StringGrid2, i + 1, 0, QString::number(i + 1));
        SetCell(StringGrid2, i + 1, 1, used[i]);
    }
    // Columns fit their text first, then each gets GridPadding more.
    StringGrid2->resizeColumnsToContents();
    for (int column = 0; column < 2; ++column)
        StringGrid2->setColumnWidth(column, StringGrid2->columnWidth(column) + GridPadding);
    return true;
}

// State enables or disables every locked group; disabling also clears both panes and the
// capability grid, and ext extends the same State to the reader buttons.
void TForm1::LockContr(bool State, bool ext) {
    // Writing needs settings read from this very reader, or a factory reset.
    RzToolButton2->setEnabled(State && FConfigLoaded);
    for (TKvSettingsGroup group : LockedGroups)
        FGroups.value(group)->setEnabled(State);
    if (!State) {
        RzStatusPane1->clear();
        RzStatusPane2->clear();
        ClearCapabilities();
    }
    if (ext)
        EnableReaderButtons(State);
}

// Saves State so that FirmwareRunningChanged can apply it again; read, reset and load need both
// State and no update running, while retry needs only no update running.
void TForm1::EnableReaderButtons(bool State) {
    FReaderButtons = State;
    const bool enabled = State && ReaderFree();
    RzToolButton1->setEnabled(enabled);
    RzToolButton3->setEnabled(enabled);
    RzBitBtn6->setEnabled(enabled);
    // A running update is never restarted from its block 0.
    RzBitBtn2->setEnabled(ReaderFree());
}

// State true disables every control in FaceUnusedControls; false enables them again.
void TForm1::LockForFx(bool State) {
    for (const char* name : FaceUnusedControls)
        FSettingWidgets.value(QLatin1String(name))->setEnabled(!State);
}
