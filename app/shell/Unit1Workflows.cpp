// The main window's workflows beyond reading and writing a configuration: firmware update,
// rebooting a face terminal or its reader, the profile editor and the card emission page.
#include "Unit1.h"

#include "CollapsibleGroup.h"
#include "DeviceComboBox.h"
#include "EmissionPage.h"
#include "FaceReboot.h"
#include "FirmwareWorkflow.h"
#include "MessageBoxes.h"
#include "Unit2.h"
#include "WidgetNaming.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

// Must run after BuildUi, since it uses the firmware-group widgets, the Mifare group in FGroups
// and TabSheet4.
void TForm1::ConnectFurtherWorkflows() {
    FFirmware = new TFirmwareWorkflow({Memo1, RzEdit1, RzEdit2, RzProgressBar1, RzBitBtn2}, this);
    // Read at each call, so the update uses the way and device chosen when it starts; the device
    // serial is also kept in LastHidSerial.
    FFirmware->Target = [this] {
        TFirmwareTarget target;
        target.Rdr = Rdr.get();
        target.Rs485 = RadioButton2->isChecked();
        // The spin's range of 0-3 fits in the byte.
        target.ComAdr = static_cast<std::uint8_t>(SpinEdit13->value());
        target.HidSerial = RzComboBox1->currentData().toString();
        LastHidSerial = target.HidSerial;
        return target;
    };
    // Locks the settings groups only; ext false leaves the reader buttons to
    // FirmwareRunningChanged.
    FFirmware->LockControls = [this] { LockContr(false, false); };
    connect(FFirmware, &TFirmwareWorkflow::RunningChanged, this, &TForm1::FirmwareRunningChanged);
    // The loader must not take the reader from a read or a write that waits for it.
    connect(RzBitBtn6, &QPushButton::clicked, this, [this] {
        const TBusyScope busy(FBusy);
        // When the busy scope is not held, the click does nothing.
        if (!busy.Held())
            return;
        FFirmware->LoadFirmware(Rdr->Setting());
    });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] {
        const TBusyScope busy(FBusy);
        if (!busy.Held())
            return;
        FFirmware->RetryFirmwareUpdate();
    });

    connect(RzBitBtn7, &QPushButton::clicked, this, &TForm1::RebootFaceReader);
    connect(RzBitBtn8, &QPushButton::clicked, this, &TForm1::RebootFaceTerminal);

    Form2 = new TForm2(this);
    // Profiles may change in the dialog, so the profile list is reloaded when it closes.
    connect(Form2, &QDialog::finished, this, [this] { LoadGrid(); });
    QGroupBox* mifare = FGroups.value(TKvSettingsGroup::Mifare);
    RzBitBtn1 = Named(new QPushButton(QStringLiteral("Редактирование профилей"), mifare), "RzBitBtn1");
    // The button is added only when the layout is a QFormLayout, which BuildSettingsGroup gives
    // each group.
    if (auto* form = qobject_cast<QFormLayout*>(mifare->layout()))
        form->addRow(RzBitBtn1);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TForm1::EditProfiles);

    FEmission = new TEmissionPage(TabSheet4);
    // Called each time, so the emission page always sees the current Rdr.
    FEmission->Rdr = [this] { return static_cast<TKvRdrSettings*>(Rdr.get()); };
    FEmission->DeviceText = [this] { return RzComboBox1->currentText(); };
    auto* page = new QVBoxLayout(TabSheet4);
    page->addWidget(FEmission);
}

// The reader also counts as free before the workflow exists.
bool TForm1::ReaderFree() const {
    return FFirmware == nullptr || !FFirmware->Running();
}

// The loader must not share the reader with a read, a write, another update or the card search;
// nor may the reader or the way to it be changed under it.
void TForm1::FirmwareRunningChanged(bool running) {
    // Applies the saved button state again now that ReaderFree has changed.
    EnableReaderButtons(FReaderButtons);
    RzGroup1->setEnabled(!running);
    FEmission->SetReaderTaken(running);
    if (running) {
        SetStatus(QStringLiteral("Обновление прошивки..."), TPaneColour::Running);
        return;
    }
    ShowFirmwareOutcome();
    if (FCloseWanted)
        QTimer::singleShot(0, this, [this] { close(); });
}

// The pane shows a short summary and what to check; the full fault text goes to RzStatusPane2's
// tool tip.
void TForm1::ShowFirmwareOutcome() {
    if (FFirmware->Updated()) {
        SetStatus(QStringLiteral("Прошивка обновлена"), TPaneColour::Success);
        return;
    }
    const TKvLinkErrorKind kind = FFirmware->LastFault().Kind;
    SetStatus(QStringLiteral("Ошибка обновления прошивки: %1. %2")
                  .arg(KvLinkFailureSummary(kind), KvLinkFailureCheck(kind)),
              TPaneColour::Failure);
    RzStatusPane2->setToolTip(FFirmware->LastFault().Text);
}

// Returns true only when the user agrees and the update has already ended; otherwise it may note
// that the window should close later, and it returns false again without asking while that note is
// set.
bool TForm1::FirmwareLetsClose() {
    if (FCloseWanted)
        return false; // already asked; the window closes when the update ends
    const bool wait =
        AskYesNoBox(QStringLiteral("Идёт обновление прошивки считывателя, прерывать его нельзя.\n"
                                   "Закрыть окно, когда обновление завершится?"),
                    this);
    if (!wait)
        return false;
    if (ReaderFree())
        return true; // it ended while the question was open
    FCloseWanted = true;
    SetStatus(QStringLiteral("Окно закроется после обновления прошивки"), TPaneColour::Running);
    return false;
}

void TForm1::RebootFaceReader() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    const QString ip = AdvIPEdit1->text();
    const QString pass = RzEdit4->text();
    SetStatus(QStringLiteral("Перезагрузка считывателя..."), TPaneColour::Running);
    bool ok = false;
    // The task captures by reference, so ok holds its result once RunDeviceTask returns.
    RunDeviceTask([&] { ok = ::RebootFaceReader(*Rdr, ip, pass, Env.FaceReaderRestartMs); });
    if (ok)
        SetStatus(QStringLiteral("Считыватель перезагружен"), TPaneColour::Success);
    else
        ShowFailure(QStringLiteral("Ошибка перезагрузки считывателя"));
}

void TForm1::RebootFaceTerminal() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    const QString ip = AdvIPEdit1->text();
    const QString pass = RzEdit4->text();
    SetStatus(QStringLiteral("Перезагрузка терминала..."), TPaneColour::Running);
    bool ok = false;
    RunDeviceTask([&] { ok = ::RebootFaceTerminal(*Rdr, ip, pass); });
    if (ok)
        SetStatus(QStringLiteral("Терминал перезагружен"), TPaneColour::Success);
    else
        ShowFailure(QStringLiteral("Ошибка перезагрузки терминала"));
}

// The profile editor opens only when the busy scope is held, so it never shares the reader with
// other work.
void TForm1::EditProfiles() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    Form2->Execute(*Rdr);
}
