#include "WindowsAPIFunc.h"

#include "PlatformServiceControl.h"

#include <mutex>

namespace {

std::mutex& ControlMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<TServiceControl>& ControlSlot() {
    static std::shared_ptr<TServiceControl> control;
    return control;
}

} // namespace

void SetServiceControl(std::shared_ptr<TServiceControl> control) {
    std::lock_guard lock(ControlMutex());
    ControlSlot() = std::move(control);
}

std::shared_ptr<TServiceControl> CurrentServiceControl() {
    // The start-up query runs on its own thread, hence the lock.
    std::lock_guard lock(ControlMutex());
    if (!ControlSlot())
        ControlSlot() = MakePlatformServiceControl();
    return ControlSlot();
}

bool ServiceStatusText(const QString& machine, const QString& service, QString& text) {
    const TServiceState state =
        machine.isEmpty() ? CurrentServiceControl()->QueryState(service) : TServiceState::NotInstalled;
    const QString stateText = ServiceStateText(state);
    if (!stateText.isEmpty())
        text = stateText;
    return ServiceCountsAsRunning(state);
}

bool ServiceStart(const QString& machine, const QString& service) {
    return machine.isEmpty() && CurrentServiceControl()->Start(service);
}

bool ServiceStop(const QString& machine, const QString& service) {
    return machine.isEmpty() && CurrentServiceControl()->Stop(service);
}
