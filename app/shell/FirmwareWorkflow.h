// The main window's firmware update: choosing an image, starting the firmware loader over the
// link's COM port or HID device, and showing its log and progress in the window's controls.
#pragma once

#include "KvConf.h"
#include "KvReaderConfigThreads.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TKvReaderConfig;

// The window's controls of the firmware group.
struct TFirmwareControls {
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* RzEdit1 = nullptr; // file name
    QLineEdit* RzEdit2 = nullptr; // file date
    QProgressBar* RzProgressBar1 = nullptr;
    QPushButton* RzBitBtn2 = nullptr; // "Повторить обновление прошивки"
};

// What the window hands the loader when it starts.
struct TFirmwareTarget {
    TKvReaderConfig* Rdr = nullptr;
    bool Rs485 = false;
    std::uint8_t ComAdr = 0;
    QString HidSerial; // the selected device's value
};

class TFirmwareWorkflow : public QObject {
    Q_OBJECT
public:
    TFirmwareWorkflow(TFirmwareControls controls, QWidget* dialogParent);
    // Stops a loader that still runs: it uses the link's channels, which go with the window.
    ~TFirmwareWorkflow() override;

    // The window's side: the reader to load (also remembers the selected device), and the
    // lock of its editing controls.
    std::function<TFirmwareTarget()> Target;
    std::function<void()> LockControls;
    // The file dialog: starts in `folder` (when not empty), returns the chosen file or nothing.
    std::function<QString(const QString& folder)> ChooseFile;
    // Runs on every loader before it starts; tests shorten its waits here.
    std::function<void(TBoot&)> PrepareBoot;

    // "Загрузить прошивку": remembers the chosen file's folder in `setting`.
    void LoadFirmware(TConf& setting);
    // "Повторить обновление прошивки".
    void RetryFirmwareUpdate();
    void StartFirmwareUpdate(const QString& file);
    void SetPrgProc(std::int64_t cnt, std::int64_t total);
    // Asks a running loader to stop and waits for it to end.
    void EndLoader();

    QString LastFwFile() const { return FLastFwFile; }
    // A loader started here has the reader until it ends; nothing else may talk to it meanwhile.
    bool Running() const { return FRunning; }
    // The running or last started loader; none once it has freed itself.
    TBoot* Boot() const { return FBoot; }
    // How the last loader that ended left the reader: updated, or why not.
    bool Updated() const { return FUpdated; }
    const TKvLinkError& LastFault() const { return FLastFault; }

signals:
    // A loader started (true), or the last one started has ended (false).
    void RunningChanged(bool running);

private:
    void Log(const QString& line);
    // Empty when the loader runs, else what the log is told.
    QString StartLoader();
    void SetRunning(bool running);

    TFirmwareControls C;
    QWidget* FDialogParent;
    QPointer<TBoot> FBoot;
    QString FLastFwFile;
    bool FRunning = false;
    bool FUpdated = false;
    TKvLinkError FLastFault;
    // Tells the end of the last loader started from the end of one it replaced.
    unsigned FStarts = 0;
};
