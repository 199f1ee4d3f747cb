/*
 * Runs the main window's workflows. Choosing a connection kind builds a fresh settings object
 * (Rdr) and reader facade, and asks Rdr for its device list. The list comes back as "name=value"
 * lines that fill the reader selector. Reading, writing and factory reset each hold the window
 * busy through TBusyScope, run the device call on TDeviceTask, and then update the status pane,
 * log and controls from the result. A background thread fills in the service state once at start.
 * Closing waits for a running workflow or task, then stores the terminal credentials and restarts
 * a service that this window stopped.
 */
#include "Unit1.h"

#include "CollapsibleGroup.h"
#include "DeviceComboBox.h"
#include "DeviceTask.h"
#include "EmissionPage.h"
#include "EventLoopPause.h"
#include "FirmwareWorkflow.h"
#include "MessageBoxes.h"
#include "WindowsAPIFunc.h"

#include "KvReaderApiBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace {

const QString ServiceName = KvWorkstationServiceName;
// Readers whose cards the emission page can write.
const QStringList EmissionModels{QStringLiteral("KL-8 USB Multi"), QStringLiteral("KL-8 USB Multi Prof")};
// Tab index of the emission page: it is hidden before every read and shown again only after a
// successful USB read of a model in EmissionModels.
constexpr int EmissionPage = 3;
// How soon a close that had to wait is tried again.
constexpr int CloseRetryMs = 100;

// Failure, and any value outside the enum, falls through to red.
QColor PaneColour(TPaneColour colour) {
    switch (colour) {
    case TPaneColour::Running:
        return QColor(0, 0, 255);
    case TPaneColour::Success:
        return QColor(0, 128, 0);
    case TPaneColour::Failure:
        break;
    }
    return QColor(255, 0, 0);
}

// Two RS-485 adapters of one kind share a description; their ports tell them apart.
QString DeviceCaption(TConType kind, const QString& name, const QString& value) {
    if (kind != TConType::CtCom || value.isEmpty() || name.contains(value))
        return name;
    return name.isEmpty() ? value : name + QStringLiteral(" (") + value + QLatin1Char(')');
}

// What the empty device selector says instead of nothing.
QString NoDeviceText(TConType kind) {
    switch (kind) {
    case TConType::CtUsb:
        return QStringLiteral("Нет подключённых считывателей USB");
    case TConType::CtCom:
        return QStringLiteral("Нет COM-портов");
    case TConType::CtIP:
        break;
    }
    return {};
}

} // namespace

// SetConnectionKind reads SpinEdit13 and attaches the facade to the emission page, so it must run
// after the UI and the workflows are built. The terminal IP and password are read back from the
// new Rdr's stored settings.
TForm1::TForm1(TForm1Env env, QWidget* parent) : QMainWindow(parent), Env(std::move(env)) {
    FTask = new TDeviceTask(this);
    connect(FTask, &TDeviceTask::RunningChanged, this, &TForm1::DeviceTaskRunningChanged);
    BuildUi();
    ConnectSettingControls();
    ConnectWorkflows();
    ConnectFurtherWorkflows();

    // Start.
    RzPageControl1->setCurrentIndex(0);
    LastHidSerial.clear();
    blockenum = false;
    SetConnectionKind(TConType::CtUsb);
    AdvIPEdit1->setText(Rdr->Setting().FxIp);
    RzEdit4->setText(Rdr->Setting().FxPass);
    StartServiceQuery();
    FitToScreen();
}

// The service query thread captures this and posts back to it, so the destructor waits for it to
// finish.
TForm1::~TForm1() {
    FFirmware->EndLoader();
    if (FServiceQuery != nullptr)
        FServiceQuery->wait();
}

void TForm1::ConnectWorkflows() {
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { ChooseConnection(TConType::CtUsb); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { ChooseConnection(TConType::CtCom); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { ChooseConnection(TConType::CtIP); });
    connect(SpinEdit13, &QSpinBox::valueChanged, this, [this](int value) {
        if (Rdr)
            Rdr->SetComAdr(static_cast<std::uint8_t>(value));
    });
    connect(RzComboBox1, &TDeviceComboBox::popupAboutToShow, this, &TForm1::EnumerateForPopup);
    connect(RzComboBox1, &QComboBox::activated, this, &TForm1::DeviceChosen);
    connect(RzToolButton1, &QToolButton::clicked, this, &TForm1::ReadConfig);
    connect(RzToolButton2, &QToolButton::clicked, this, &TForm1::WriteConfig);
    connect(RzToolButton3, &QToolButton::clicked, this, &TForm1::FactoryReset);
    connect(RzBitBtn4, &QPushButton::clicked, this, &TForm1::StopService);
    connect(RzBitBtn5, &QPushButton::clicked, this, &TForm1::StartService);
}

// Each call throws away the previous settings object and makes a new one. LastHidSerial is kept
// only when the kind stays the same, so the same reader can be picked again after re-enumeration.
void TForm1::SetConnectionKind(TConType kind) {
    if (Rdr) {
        if (kind != Rdr->ConType())
            LastHidSerial.clear();
        // A running firmware loader uses the link's channels.
        FFirmware->EndLoader();
        Rdr.reset();
    }
    MarkConfigLoaded(false);
    Rdr = std::make_unique<TKvReaderConfig>(Env.ConfigFolder);
    if (Env.PrepareRdr)
        Env.PrepareRdr(*Rdr);
    Rdr->SetConType(kind);
    Rdr->SetComAdr(static_cast<std::uint8_t>(SpinEdit13->value()));
    // Reads and writes report from the device thread; the bar is moved on this one, in order.
    Rdr->SetSetPrgProc([this](std::int64_t cnt, std::int64_t total) {
        // The callback may run on the device thread. Queued calls keep the progress updates in
        // order on the UI thread.
        if (QThread::currentThread() == thread())
            SetPrgProc2(cnt, total);
        else
            QMetaObject::invokeMethod(
                this, [this, cnt, total] { SetPrgProc2(cnt, total); }, Qt::QueuedConnection);
    });
    // A terminal's card reading must be resumed whatever happens, and a cancel would cut the very
    // request that resumes it: operations through a terminal run to their end.
    Rdr->SetCancelProc([this, face = kind == TConType::CtIP] { return !face && FTask->CancelRequested(); });
    if (kind == TConType::CtIP) {
        RzComboBox1->clear();
        RzComboBox1->setPlaceholderText(QString());
        // A terminal is reached by address, so reading and resetting its reader need no device list.
        EnableReaderButtons(true);
    } else {
        // The callback is set before enumerating, so the first list already reaches
        // OnDeviceListChanged.
        Rdr->SetOnEnumurateDev([this](const QStringList& list) { OnDeviceListChanged(list); });
        Rdr->EnumurateDev();
    }

    // The facade is rebuilt for every connection kind. The emission page is always re-attached,
    // and it gets null when no facade is made.
    Kv.reset();
    if (Env.MakeFacade) {
        Kv = Env.MakeFacade();
        if (Kv)
            Kv->SetIgnoreNoCardEvent(false);
    }
    FEmission->AttachFacade(Kv.get());
    // After a switch, a service stopped earlier by this window is no longer restarted on close.
    NeedStartServ = false;
}

// The RS-485 address is editable only for COM and is forced to 0 otherwise. The terminal controls
// are enabled only for IP, where the firmware group is closed and disabled.
void TForm1::ChooseConnection(TConType kind) {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    const bool face = kind == TConType::CtIP;
    if (kind != TConType::CtCom)
        SpinEdit13->setValue(0);
    SpinEdit13->setEnabled(kind == TConType::CtCom);
    for (QWidget* w : {static_cast<QWidget*>(AdvIPEdit1), static_cast<QWidget*>(RzEdit4),
                       static_cast<QWidget*>(RzBitBtn7), static_cast<QWidget*>(RzBitBtn8)})
        w->setEnabled(face);
    if (face)
        RzGroup4->setOpen(false);
    RzGroup4->setEnabled(!face);
    SetConnectionKind(kind);
}

// Each line is split at its last '=', so a name may itself contain '='. "Reader=123" gives name
// "Reader" and value "123"; a line without '=' becomes the name with an empty value.
void TForm1::OnDeviceListChanged(const QStringList& list) {
    // The operation under way uses the selected reader; the new list is taken up after it.
    if (FTask->Running()) {
        FEnumPending = true;
        return;
    }
    RzComboBox1->clear();
    int remembered = -1;
    for (const QString& line : list) {
        const qsizetype split = line.lastIndexOf(QLatin1Char('='));
        const QString name = split < 0 ? line : line.left(split);
        const QString value = split < 0 ? QString() : line.mid(split + 1);
        RzComboBox1->addItem(DeviceCaption(Rdr->ConType(), name, value), value);
        if (value == LastHidSerial)
            remembered = RzComboBox1->count() - 1;
    }
    RzComboBox1->setPlaceholderText(RzComboBox1->count() == 0 ? NoDeviceText(Rdr->ConType()) : QString());
    // While the popup refreshes the list, the selected reader and its loaded settings are kept.
    // Only an empty list locks the controls.
    if (blockenum) {
        if (RzComboBox1->count() == 0)
            LockContr(false, true);
        return;
    }

    Rdr->SethidSerial(QString());
    MarkConfigLoaded(false);
    LockContr(false, true);
    if (RzComboBox1->count() == 0)
        return;
    // With no remembered serial the first reader is chosen. If the remembered reader is missing,
    // remembered is -1: nothing is selected, LastHidSerial becomes empty and Rdr gets no serial.
    RzComboBox1->setCurrentIndex(LastHidSerial.isEmpty() ? 0 : remembered);
    const int selected = RzComboBox1->currentIndex();
    LastHidSerial = selected < 0 ? QString() : RzComboBox1->itemData(selected).toString();
    Rdr->SethidSerial(LastHidSerial);
    LockContr(true, true);
}

// The flag is raised only around EnumurateDev, so it affects the list callbacks delivered during
// that call. Afterwards findData reselects the current serial, or clears the selection (-1) if
// that reader is gone.
void TForm1::EnumerateForPopup() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    if (Rdr->ConType() == TConType::CtIP)
        return;
    // The list is refreshed without touching the reader that is selected for reading.
    blockenum = true;
    Rdr->EnumurateDev();
    blockenum = false;
    RzComboBox1->setCurrentIndex(RzComboBox1->findData(Rdr->hidSerial()));
}

// The loaded flag is dropped only when a different reader is picked. Any pick starts a read at
// once.
void TForm1::DeviceChosen(int index) {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    if (index < 0)
        return;
    const QString value = RzComboBox1->itemData(index).toString();
    if (value != Rdr->hidSerial())
        MarkConfigLoaded(false);
    Rdr->SethidSerial(value);
    LastHidSerial = value;
    ReadWorkflow();
}

void TForm1::ReadConfig() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    ReadWorkflow();
}

// Callers hold TBusyScope; ReaderFree keeps the read away from a running firmware loader.
void TForm1::ReadWorkflow() {
    if (!ReaderFree())
        return;
    // Over USB the read is refused while the service runs.
    if (Rdr->ConType() == TConType::CtUsb && RefreshServiceState()) {
        ShowErrorBox(QStringLiteral("Обнаружен работающий сервис KelvantoWorkstationService.") +
                         QLatin1Char('\n') +
                         QStringLiteral("Для корректной работы его необходимо остановить"),
                     this);
        return;
    }
    SetStatus(QStringLiteral("Чтение конфигурации..."), TPaneColour::Running);
    RzPageControl1->setTabVisible(EmissionPage, false);
    // Terminal credentials are taken from the edits on every read, so changes apply without
    // reconnecting.
    if (Rdr->ConType() == TConType::CtIP) {
        Rdr->SetDrviverPass(RzEdit4->text());
        Rdr->SetDrviverIp(AdvIPEdit1->text());
    }
    // result starts as an error, so work that never assigns it counts as a failure. It is read
    // once RunDeviceTask returns.
    TError result = TError::KvErr;
    RunDeviceTask([this, &result] { result = Rdr->ReadConfig(); });
    const bool ok = result == TError::KvOk;
    MarkConfigLoaded(ok);
    if (!ok) {
        ForgetReaderView();
        ShowFailure(QStringLiteral("Ошибка чтения конфигурации"));
        return;
    }
    if (Rdr->ConType() == TConType::CtUsb && EmissionModels.contains(Rdr->VersionShrt()))
        RzPageControl1->setTabVisible(EmissionPage, true);
    SetStatus(QStringLiteral("Конфигурация считана"), TPaneColour::Success);
    SetValue();
    LockContr(true, false);
}

void TForm1::WriteConfig() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    if (!ReaderFree())
        return;
    WriteWorkflow();
}

// Same path as a write, with Rdr told to load defaults first.
void TForm1::FactoryReset() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    if (!ReaderFree())
        return;
    if (!AskYesNoBox(QStringLiteral("Сбросить все настройки и профили считывателя на заводские?"), this))
        return;
    Rdr->SetLoadDefSett(true);
    WriteWorkflow();
}

void TForm1::WriteWorkflow() {
    SetStatus(QStringLiteral("Запись конфигурации..."), TPaneColour::Running);
    // The hex codes reach the model only here, parsed from their edits at write time.
    for (const TKvHexCodeField& field : KvHexCodeFields())
        field.set(*Rdr,
                  TKvReaderConfig::HexCodeStringToTbuf(FHexEdits.value(QLatin1String(field.name))->text()));
    LockContr(false, false);

    TError result = TError::KvErr;
    RunDeviceTask([this, &result] { result = Rdr->WriteConfig(); });
    const bool ok = result == TError::KvOk;
    const bool face = Rdr->ConType() == TConType::CtIP;
    // On a terminal, the link is locked by LockContr(false, false) above and is re-enabled at the
    // end whatever the outcome.
    if (!ok) {
        // The restart below must not replace why the write failed.
        const TKvLinkError error = Rdr->LastLinkError();
        ShowFailure(QStringLiteral("Ошибка записи конфигурации"), error);
        if (face) {
            // A terminal is restarted after a failed write. The info box is skipped when a close
            // is waiting.
            RunDeviceTask([this] { Rdr->RestartDevice(); });
            if (!FCloseWanted)
                ShowInfoBox(QStringLiteral("Ошибка записи конфигурации. Терминал перезагружен"), this);
        }
    } else {
        SetStatus(QStringLiteral("Конфигурация записана"), TPaneColour::Success);
        // The RS-485 address selector follows the address just written, clamped to the selector's
        // own range. A written value above its maximum becomes the maximum.
        const int address = FSettingWidgets.value(QStringLiteral("SpinEdit8"))->property("value").toInt();
        if (address != SpinEdit13->value())
            SpinEdit13->setValue(std::clamp(address, SpinEdit13->minimum(), SpinEdit13->maximum()));
    }
    if (face)
        LockContr(true, false);
}

// A negative total or cnt leaves that part of the bar as it is. cnt is capped at the maximum: cnt
// 150 with total 100 shows 100. repaint draws it at once, even during a blocking wait.
void TForm1::SetPrgProc2(std::int64_t cnt, std::int64_t total) {
    if (total >= 0) {
        // A bar without parts would turn into a busy indicator; an empty bar is meant.
        RzProgressBar2->setMaximum(static_cast<int>(std::max<std::int64_t>(total, 1)));
        if (total == 0)
            RzProgressBar2->setValue(0);
    }
    if (cnt >= 0)
        RzProgressBar2->setValue(static_cast<int>(std::min<std::int64_t>(cnt, RzProgressBar2->maximum())));
    RzProgressBar2->repaint();
}

// The current text is passed in so ServiceStatusText can update it. The return value says whether
// the service is running.
bool TForm1::RefreshServiceState() {
    QString text = RzEdit3->text();
    const bool running = ServiceStatusText(QString(), ServiceName, text);
    RzEdit3->setText(text);
    return running;
}

// The query runs off the UI thread, and its text is posted back queued. An empty result leaves the
// field as it was.
void TForm1::StartServiceQuery() {
    FServiceQuery = QThread::create([this] {
        QString text;
        ServiceStatusText(QString(), ServiceName, text);
        QMetaObject::invokeMethod(
            this, [this, text] { ShowServiceText(text); }, Qt::QueuedConnection);
    });
    FServiceQuery->setParent(this);
    FServiceQuery->start();
}

void TForm1::ShowServiceText(const QString& text) {
    if (!text.isEmpty())
        RzEdit3->setText(text);
}

// NeedStartServ is set only when the stop succeeds, so closing restarts only a service this window
// stopped.
void TForm1::StopService() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    if (ServiceStop(QString(), ServiceName))
        NeedStartServ = true;
    SettleService();
    RefreshServiceState();
}

void TForm1::StartService() {
    const TBusyScope busy(FBusy);
    if (!busy.Held())
        return;
    if (ServiceStart(QString(), ServiceName))
        NeedStartServ = false;
    SettleService();
    RefreshServiceState();
}

void TForm1::SettleService() {
    PauseWithEvents(Env.ServiceSettleMs);
}

void TForm1::ShowFailure(const QString& what) {
    ShowFailure(what, Rdr->LastLinkError());
}

// A cancelled operation gets a short line with no reason. Otherwise the tooltip is set after
// SetStatus, because SetStatus clears it.
void TForm1::ShowFailure(const QString& what, const TKvLinkError& error) {
    if (FTask->CancelRequested()) {
        const QString line = what + QStringLiteral(": операция прервана");
        SetStatus(line, TPaneColour::Failure);
        Memo1->appendPlainText(line);
        return;
    }
    const QString check = KvLinkFailureCheck(error.Kind);
    SetStatus(QStringLiteral("%1: %2. %3").arg(what, KvLinkFailureSummary(error.Kind), check),
              TPaneColour::Failure);
    const QString reason = KvLinkFailureReason(error, Rdr->Subject());
    RzStatusPane2->setToolTip(reason);
    Memo1->appendPlainText(QStringLiteral("%1: %2").arg(what, reason));
    Memo1->appendPlainText(check);
}

void TForm1::ForgetReaderView() {
    LockContr(false, false);
    // The profile list is cut to one row, so no earlier profiles stay visible.
    StringGrid2->setRowCount(1);
}

void TForm1::RunDeviceTask(const std::function<void()>& work) {
    FTask->Run(work);
}

// Locking the central widget and tool bar keeps other device work from starting while a task runs.
void TForm1::DeviceTaskRunningChanged(bool running) {
    // Everything but the status bar: the settings, the device choice, the tool bar.
    centralWidget()->setEnabled(!running);
    findChild<QToolBar*>(QStringLiteral("RzToolbar1"))->setEnabled(!running);
    if (running) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        return;
    }
    QApplication::restoreOverrideCursor();
    if (FEnumPending)
        // After the workflow that ran the operation has shown its result.
        QTimer::singleShot(0, this, [this] {
            if (!FEnumPending || FTask->Running())
                return;
            FEnumPending = false;
            if (Rdr && Rdr->ConType() != TConType::CtIP)
                Rdr->EnumurateDev();
        });
}

// The tooltip is cleared so an earlier failure reason does not stay on a new status.
void TForm1::SetStatus(const QString& text, TPaneColour colour) {
    QPalette palette = RzStatusPane2->palette();
    palette.setColor(QPalette::WindowText, PaneColour(colour));
    RzStatusPane2->setPalette(palette);
    RzStatusPane2->setText(text);
    RzStatusPane2->setToolTip(QString());
    RzStatusPane2->repaint();
}

// Only disables writing. Enabling the write button is left to the controls' locking.
void TForm1::MarkConfigLoaded(bool loaded) {
    FConfigLoaded = loaded;
    if (!loaded)
        RzToolButton2->setEnabled(false);
}

// A click on the service state or password field refreshes the service state.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == RzEdit3 || watched == RzEdit4) && event->type() == QEvent::MouseButtonPress)
        RefreshServiceState();
    return QMainWindow::eventFilter(watched, event);
}

// A running task gets a cancel request and marks the close as wanted. While a workflow holds the
// window, the close is ignored and is retried every CloseRetryMs only if marked. If a busy close
// has no task running, it is simply ignored.
void TForm1::closeEvent(QCloseEvent* event) {
    if (FTask->Running()) {
        // Stopped at its next request; a write is never stopped once its commit is sent.
        FTask->RequestCancel();
        FCloseWanted = true;
    }
    if (FBusy) {
        // The workflow under way still uses the settings object; the window closes after it.
        if (FCloseWanted)
            QTimer::singleShot(CloseRetryMs, this, [this] { close(); });
        event->ignore();
        return;
    }
    if (!ReaderFree() && !FirmwareLetsClose()) {
        event->ignore();
        return;
    }
    FCloseWanted = false;
    try {
        FFirmware->EndLoader();
        if (Rdr) {
            // The terminal IP and password are stored into the settings object before it is
            // destroyed.
            Rdr->Setting().FxIp = AdvIPEdit1->text();
            Rdr->Setting().FxPass = RzEdit4->text();
            Rdr.reset();
        }
    } catch (const std::exception&) {
        // Closing goes on whatever the settings file did.
    }
    try {
        // The service is restarted only if this window stopped it and no later start or kind
        // switch cleared the flag.
        if (NeedStartServ && ServiceStart(QString(), ServiceName))
            NeedStartServ = false;
        Kv.reset();
    } catch (const std::exception&) {
        // Nor does a service that will not start keep the window open.
    }
    event->accept();
}
