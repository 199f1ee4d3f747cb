// The main window: chooses how the reader is attached, lists and picks readers, reads a
// reader's settings into the controls, and writes them back or resets the reader.
#pragma once

#include "FaceReboot.h"
#include "KvConfFileIo.h"
#include "KvReaderConfig.h"
#include "SettingsControlTable.h"

#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QThread;
class QToolButton;
class TCollapsibleGroup;
class TDeviceComboBox;
class TDeviceTask;
class TEmissionPage;
class TFirmwareWorkflow;
class TForm2;
class TKvReaderBase;

// Colours of the operation status pane.
enum class TPaneColour { Running, Success, Failure };

// Holds the window busy for one workflow and frees it however the workflow ends: a return, an
// exception, or after the message boxes and event loops it ran. A scope opened while the window is
// already busy holds nothing, and its caller refuses the request.
class TBusyScope {
public:
    explicit TBusyScope(bool& busy) : FBusy(busy), FHeld(!busy) { busy = true; }
    ~TBusyScope() {
        if (FHeld)
            FBusy = false;
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
    bool Held() const { return FHeld; }

private:
    bool& FBusy;
    const bool FHeld;
};

// What the window is built with; tests point it at their own folders and shorten waits.
struct TForm1Env {
    QString ConfigFolder = KvUserConfigFolder();
    // Runs on every new settings object before the window uses it.
    std::function<void(TKvReaderConfig&)> PrepareRdr;
    // Makes the reader facade; none when empty.
    std::function<std::unique_ptr<TKvReaderBase>()> MakeFacade;
    // How long the service is given to settle after a stop or start before its state is shown.
    int ServiceSettleMs = 1000;
    // How long a face terminal's card reading stays stopped when its reader is rebooted.
    int FaceReaderRestartMs = ::FaceReaderRestartMs;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(TForm1Env env = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    void SetConnectionKind(TConType kind);
    // "name=value" lines of the settings object's device list.
    void OnDeviceListChanged(const QStringList& list);
    // Fills every settings control, the status pane and the capability grid from Rdr.
    bool SetValue();
    // Fills the profile list from Rdr's profiles.
    bool LoadGrid();
    void LockContr(bool State, bool ext);
    // "Считать конфиг", the factory reset and "Загрузить прошивку": enabled as asked unless a firmware
    // update has the reader, which also holds "Повторить обновление прошивки" off.
    void EnableReaderButtons(bool State);
    // State true: the reader sits in a face terminal and does without some controls.
    void LockForFx(bool State);
    void SetPrgProc2(std::int64_t cnt, std::int64_t total);
    bool RefreshServiceState();

    // The tool bar's workflows.
    void ReadConfig();
    void WriteConfig();
    void FactoryReset();

    TKvReaderConfig* rdr() const { return Rdr.get(); }
    TKvReaderBase* kv() const { return Kv.get(); }
    QString lastHidSerial() const { return LastHidSerial; }
    bool needStartServ() const { return NeedStartServ; }
    TFirmwareWorkflow* firmware() const { return FFirmware; }
    // Runs the device operations of the window's workflows.
    TDeviceTask* deviceTask() const { return FTask; }
    TEmissionPage* emissionPage() const { return FEmission; }
    TForm2* form2() const { return Form2; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Unit1Layout.cpp: the controls.
    void BuildUi();
    QWidget* BuildSideBar();
    QWidget* BuildConnectionGroup();
    QWidget* BuildPages();
    QWidget* BuildSettingsGroup(const TKvGroupInfo& info);
    void BuildToolBar();
    void BuildStatusBar();
    // Fixed at the design's size where the screen holds it, else at the screen's; centred.
    void FitToScreen();
    QWidget* MakeSettingControl(const TKvSettingControl& control, QWidget* parent);

    // Unit1Settings.cpp: controls <-> settings model.
    void ConnectSettingControls();
    void ShowCapabilities();
    void ClearCapabilities();

    // Unit1.cpp: workflows.
    void ConnectWorkflows();
    void ChooseConnection(TConType kind);
    void DeviceChosen(int index);
    void EnumerateForPopup();
    void ReadWorkflow();
    void WriteWorkflow();
    void StopService();
    void StartService();
    void StartServiceQuery();
    void ShowServiceText(const QString& text);
    void SetStatus(const QString& text, TPaneColour colour);
    // Red status `what` with the link's reason and what to check; the log gets the details.
    void ShowFailure(const QString& what);
    void ShowFailure(const QString& what, const TKvLinkError& error);
    // Runs `work` (no widgets!) off the UI thread with the window locked against other device work.
    void RunDeviceTask(const std::function<void()>& work);
    void DeviceTaskRunningChanged(bool running);
    // After a failed read nothing of an earlier reader may pass for the selected one.
    void ForgetReaderView();
    void SettleService();
    void MarkConfigLoaded(bool loaded);
    // Nothing but the firmware loader may talk to the reader while it runs.
    bool ReaderFree() const;
    void FirmwareRunningChanged(bool running);
    void ShowFirmwareOutcome();
    // Closing while a firmware update runs asks the installer, who may have the window close once
    // the update has ended; true when the window may close now.
    bool FirmwareLetsClose();

    // Unit1Workflows.cpp: firmware update, face terminal reboot, profile editor, emission page.
    void ConnectFurtherWorkflows();
    void RebootFaceReader();
    void RebootFaceTerminal();
    void EditProfiles();

    TForm1Env Env;
    QSize FDesignSize;

    // Window state.
    QString LastHidSerial;
    std::unique_ptr<TKvReaderBase> Kv;
    bool NeedStartServ = false;
    bool blockenum = false;
    std::unique_ptr<TKvReaderConfig> Rdr;
    // Rdr holds settings read from the selected reader, so writing them back is safe.
    bool FConfigLoaded = false;
    // A workflow is under way (see TBusyScope); the event loop runs during its waits and boxes.
    bool FBusy = false;
    // What EnableReaderButtons was last asked; a firmware update holds the buttons off meanwhile.
    bool FReaderButtons = true;
    QThread* FServiceQuery = nullptr;
    TDeviceTask* FTask = nullptr;
    // The window was asked to close while it could not: it closes as soon as it can.
    bool FCloseWanted = false;
    // The device list changed during a device operation; it is taken up afterwards.
    bool FEnumPending = false;
    TFirmwareWorkflow* FFirmware = nullptr;
    TEmissionPage* FEmission = nullptr;
    TForm2* Form2 = nullptr;

    // Controls.
    QRadioButton* RadioButton1 = nullptr;   // "USB"
    QRadioButton* RadioButton2 = nullptr;   // "RS485"
    QRadioButton* RadioButton3 = nullptr;   // "Терминал KL-40 Face (X)"
    QSpinBox* SpinEdit13 = nullptr;         // "Адрес на линии RS-485 (0-3)"
    TDeviceComboBox* RzComboBox1 = nullptr; // the attached readers by name
    QLineEdit* AdvIPEdit1 = nullptr;        // "IP терминала"
    QLineEdit* RzEdit4 = nullptr;           // "Пароль доступа"
    QPushButton* RzBitBtn7 = nullptr;       // "Перезагрузить считыватель"
    QPushButton* RzBitBtn8 = nullptr;       // "Перезагрузить терминал"
    QProgressBar* RzProgressBar2 = nullptr; // progress of a read or a write
    TCollapsibleGroup* RzGroup1 = nullptr;  // "Конфигурирование считывателей"
    TCollapsibleGroup* RzGroup3 = nullptr;  // "Функционал считывателя"
    TCollapsibleGroup* RzGroup4 = nullptr;  // "Обновление прошивки считывателя"
    TCollapsibleGroup* RzGroup2 = nullptr;  // "Сервис KelvantoWorkstationService"
    QTableWidget* StringGrid1 = nullptr;    // the capability grid, "+" per capability
    QPushButton* RzBitBtn6 = nullptr;       // "Загрузить прошивку"
    QPlainTextEdit* Memo1 = nullptr;        // the firmware log
    QLineEdit* RzEdit1 = nullptr;           // firmware file name
    QLineEdit* RzEdit2 = nullptr;           // firmware file date
    QProgressBar* RzProgressBar1 = nullptr; // firmware progress
    QPushButton* RzBitBtn2 = nullptr;       // "Повторить обновление прошивки"
    QLineEdit* RzEdit3 = nullptr;           // the service state, e.g. "Остановлен"
    QPushButton* RzBitBtn4 = nullptr;       // "Остановить"
    QPushButton* RzBitBtn5 = nullptr;       // "Запустить"
    QToolButton* RzToolButton1 = nullptr;   // "Считать конфиг"
    QToolButton* RzToolButton2 = nullptr;   // "Записать конфиг"
    QToolButton* RzToolButton3 = nullptr;   // "Сбросить на заводские настр."
    QLabel* RzStatusPane2 = nullptr;        // the operation status
    QLabel* RzStatusPane1 = nullptr;        // "[" serial "] " version
    QLabel* RzClockStatus1 = nullptr;       // date and time
    QTabWidget* RzPageControl1 = nullptr;   // the settings pages and "Эмиссия карт"
    QWidget* TabSheet4 = nullptr;           // "Эмиссия карт"
    QTableWidget* StringGrid2 = nullptr;    // the profile list, "№" and "Тип профиля"
    QPushButton* RzBitBtn1 = nullptr;       // "Редактирование профилей"
    QMap<TKvSettingsGroup, QGroupBox*> FGroups;
    QHash<QString, QWidget*> FSettingWidgets;
    QHash<QString, QLineEdit*> FHexEdits;
};
