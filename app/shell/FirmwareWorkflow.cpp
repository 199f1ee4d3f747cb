#include "FirmwareWorkflow.h"

#include "KvBootImage.h"
#include "KvBootProtocol.h"
#include "KvReaderConfig.h"
#include "KvReaderConfigThreads.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

QString DefaultChooseFile(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral("Файлы прошивок (*.bin)"));
}

} // namespace

TFirmwareWorkflow::TFirmwareWorkflow(TFirmwareControls controls, QWidget* dialogParent)
    : QObject(dialogParent), C(controls), FDialogParent(dialogParent) {
    ChooseFile = [this](const QString& folder) { return DefaultChooseFile(FDialogParent, folder); };
}

TFirmwareWorkflow::~TFirmwareWorkflow() {
    EndLoader();
}

void TFirmwareWorkflow::LoadFirmware(TConf& setting) {
    const QString file = ChooseFile(setting.FirmwarePath);
    if (file.isEmpty())
        return;
    setting.FirmwarePath = QFileInfo(file).absolutePath();
    StartFirmwareUpdate(file);
}

void TFirmwareWorkflow::RetryFirmwareUpdate() {
    if (!FLastFwFile.isEmpty() && QFileInfo(FLastFwFile).isFile()) {
        StartFirmwareUpdate(FLastFwFile);
        return;
    }
    Log(QStringLiteral("Отсутствует файл прошивки"));
    C.RzBitBtn2->hide();
}

void TFirmwareWorkflow::StartFirmwareUpdate(const QString& file) {
    if (file.isEmpty()) {
        FLastFwFile.clear();
        Log(QStringLiteral("Файл прошивки не выбран"));
        return;
    }
    const QFileInfo info(file);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!modified.isValid()) {
        FLastFwFile.clear();
        Log(QStringLiteral("Ошибка открытия файла прошивки"));
        return;
    }
    C.RzEdit1->setText(info.fileName());
    C.RzEdit2->setText(QLocale().toString(modified.toLocalTime(), QLocale::ShortFormat));

    FLastFwFile = file;
    if (const QString refusal = StartLoader(); !refusal.isEmpty()) {
        FLastFwFile.clear();
        Log(refusal);
    }
}

QString TFirmwareWorkflow::StartLoader() {
    try {
        // An image the loader would refuse is refused here, before the reader is touched.
        std::unique_ptr<QIODevice> image;
        if (const TKvBootImageFault fault = KvOpenBootImage(FLastFwFile, image);
            fault != TKvBootImageFault::None)
            return KvBootImageFaultText(fault);

        // Two loaders must never share the reader's channel.
        EndLoader();

        const TFirmwareTarget target = Target ? Target() : TFirmwareTarget{};
        C.Memo1->clear();
        if (LockControls)
            LockControls();
        C.RzBitBtn2->show();

        auto* boot = new TBoot(true, target.Rs485);
        boot->SetFreeOnTerminate(true);
        if (target.Rdr != nullptr) {
            if (target.Rdr->ConType() == TConType::CtCom && target.Rdr->ComDev() != nullptr)
                target.Rdr->ComDev()->close();
            boot->SetComDev(target.Rdr->ComDev());
            boot->SetHidDev(target.Rdr->HidDev());
            boot->SetOldBoot(target.Rdr->OldBoot());
        }
        boot->SetComAdr(target.ComAdr);
        boot->SetHidSerial(target.HidSerial);
        boot->Setstr(std::move(image));
        boot->Setmemo(this, [this](const QString& line) { Log(line); });
        boot->SetSetPrgProc(this, [this](std::int64_t cnt, std::int64_t total) { SetPrgProc(cnt, total); });
        if (PrepareBoot)
            PrepareBoot(*boot);
        const unsigned start = ++FStarts;
        FUpdated = false;
        FLastFault = {};
        connect(boot, &QThread::finished, this, [this, start, alive = QPointer<TBoot>(boot)] {
            if (start != FStarts)
                return;
            // Its own deletion is posted after this call, so it is still there to ask.
            if (alive) {
                FUpdated = alive->Updated();
                FLastFault = alive->LastFault();
            }
            SetRunning(false);
        });
        FBoot = boot;
        // Whatever else uses the reader lets go of it before the loader takes it.
        SetRunning(true);
        boot->Resume();
        return {};
    } catch (const std::exception&) {
        return QStringLiteral("Ошибка доступа к файлу");
    }
}

void TFirmwareWorkflow::SetRunning(bool running) {
    if (running == FRunning)
        return;
    FRunning = running;
    emit RunningChanged(running);
}

void TFirmwareWorkflow::EndLoader() {
    if (FBoot == nullptr || FBoot->Finished())
        return;
    FBoot->Terminate();
    FBoot->wait();
    FBoot = nullptr;
}

void TFirmwareWorkflow::SetPrgProc(std::int64_t cnt, std::int64_t total) {
    QProgressBar* bar = C.RzProgressBar1;
    if (total >= 0) {
        // A bar without parts would turn into a busy indicator; an empty bar is meant.
        bar->setMaximum(static_cast<int>(std::max<std::int64_t>(total, 1)));
        if (total == 0)
            bar->setValue(0);
    }
    if (cnt >= 0)
        bar->setValue(static_cast<int>(std::min<std::int64_t>(cnt, bar->maximum())));
    bar->repaint();
}

void TFirmwareWorkflow::Log(const QString& line) {
    C.Memo1->appendPlainText(line);
    // The switch back to the application cleared the bar; a finished update shows it full.
    if (line == QString::fromUtf8(KvBootText::Done))
        C.RzProgressBar1->setValue(C.RzProgressBar1->maximum());
}
