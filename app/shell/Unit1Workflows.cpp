// The main window's workflows beyond reading and writing a configuration: firmware update,
// rebooting a face terminal or its reader, the profile editor and the card emission page.
#include "Unit1.h"

#include "DeviceComboBox.h"
#include "EmissionPage.h"
#include "FaceReboot.h"
#include "FirmwareWorkflow.h"
#include "Unit2.h"
#include "WidgetNaming.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

void TForm1::ConnectFurtherWorkflows() {
    FFirmware = new TFirmwareWorkflow({Memo1, RzEdit1, RzEdit2, RzProgressBar1, RzBitBtn2}, this);
    FFirmware->Target = [this] {
        TFirmwareTarget target;
        target.Rdr = Rdr.get();
        target.Rs485 = RadioButton2->isChecked();
        target.ComAdr = static_cast<std::uint8_t>(SpinEdit13->value());
        target.HidSerial = RzComboBox1->currentData().toString();
        LastHidSerial = target.HidSerial;
        return target;
    };
    FFirmware->LockControls = [this] { LockContr(false, false); };
    connect(FFirmware, &TFirmwareWorkflow::RunningChanged, this, &TForm1::FirmwareRunningChanged);
    // The loader must not take the reader from a read or a write that waits for it.
    connect(RzBitBtn6, &QPushButton::clicked, this, [this] {
        const TBusyScope busy(FBusy);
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
    connect(Form2, &QDialog::finished, this, [this] { LoadGrid(); });
    QGroupBox* mifare = FGroups.value(TKvSettingsGroup::Mifare);
    RzBitBtn1 = Named(new QPushButton(QStringLiteral("Редактирование профилей"), mifare), "RzBitBtn1");
    if (auto* form = qobject_cast<QFormLayout*>(mifare->layout()))
        form->addRow(RzBitBtn1);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TForm1::EditProfiles);

    FEmission = new TEmissionPage(TabSheet4);
    FEmission->Rdr = [this] { return static_cast<TKvRdrSettings*>(Rdr.get()); };
    FEmission->DeviceText = [this] { return RzComboBox1->currentText(); };
    auto* page = new QVBoxLayout(TabSheet4);
    page->addWidget(FEmission);
}

bool TForm1::ReaderFree() const {
    return FFirmware == nullptr || !FFirmware->Running();
}

// The loader must not share the reader with a read, a write or the card search.
void TForm1::FirmwareRunningChanged(bool running) {
    EnableReaderButtons(FReaderButtons);
    FEmission->SetReaderTaken(running);
}

void TForm1::RebootFaceReader() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    ::RebootFaceReader(*Rdr, AdvIPEdit1->text(), RzEdit4->text(), Env.FaceReaderRestartMs);
}

void TForm1::RebootFaceTerminal() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    ::RebootFaceTerminal(*Rdr, AdvIPEdit1->text(), RzEdit4->text());
}

void TForm1::EditProfiles() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    Form2->Execute(*Rdr);
}
