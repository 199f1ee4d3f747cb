#include "FrameTraceSwitch.h"

#include "KvLinkTrace.h"
#include "MessageBoxes.h"

#include <QAction>
#include <QFileDialog>
#include <QSignalBlocker>
#include <QWidget>

#include <system_error>

namespace {

QString ChooseWithDialog(QWidget* window) {
    return QFileDialog::getSaveFileName(window, QStringLiteral("Файл записи обмена"), QString(),
                                        QStringLiteral("Запись обмена (*.pcapng);;Все файлы (*)"));
}

} // namespace

TFrameTraceSwitch::TFrameTraceSwitch(QWidget* window)
    : QObject(window), FWindow(window),
      FAction(new QAction(QStringLiteral("Записывать обмен в файл…"), this)), FChoose(ChooseWithDialog) {
    FAction->setObjectName(QStringLiteral("FrameTraceAction"));
    FAction->setCheckable(true);
    ShowOff();
    connect(FAction, &QAction::toggled, this, &TFrameTraceSwitch::Switch);
}

TFrameTraceSwitch::~TFrameTraceSwitch() {
    if (!FPath.isEmpty())
        KvStopFrameTrace();
}

void TFrameTraceSwitch::ShowOff() {
    FAction->setToolTip(QStringLiteral("Записывать каждый кадр обмена со считывателями в файл pcapng "
                                       "(PIN-коды и ключи карт скрыты)"));
}

void TFrameTraceSwitch::Switch(bool on) {
    if (!on) {
        KvStopFrameTrace();
        FPath.clear();
        ShowOff();
        return;
    }
    const QString path = FChoose(FWindow);
    QString failure;
    if (!path.isEmpty()) {
        try {
            KvStartFrameTrace(path.toStdString(), false);
            FPath = path;
            FAction->setToolTip(QStringLiteral("Обмен записывается в файл %1").arg(path));
            return;
        } catch (const std::system_error& e) {
            failure = QString::fromStdString(std::generic_category().message(e.code().value()));
        }
    }
    {
        const QSignalBlocker quiet(FAction);
        FAction->setChecked(false);
    }
    if (!failure.isEmpty())
        ShowErrorBox(QStringLiteral("Не удалось создать файл %1: %2").arg(path, failure), FWindow);
}
