#include "SystemdUnitState.h"

#include <algorithm>
#include <iterator>

namespace {

struct TActiveStateRow {
    const char* activeState;
    TServiceState state;
};

constexpr TActiveStateRow ActiveStates[] = {
    {"inactive", TServiceState::Stopped},        {"failed", TServiceState::Stopped},
    {"activating", TServiceState::StartPending}, {"deactivating", TServiceState::StopPending},
    {"active", TServiceState::Running},          {"reloading", TServiceState::Running},
};

} // namespace

TServiceState ServiceStateOfUnit(const QString& loadState, const QString& activeState) {
    if (loadState.isEmpty() || loadState == QLatin1String("not-found"))
        return TServiceState::NotInstalled;
    const auto row = std::find_if(std::begin(ActiveStates), std::end(ActiveStates),
                                  [&](const auto& r) { return activeState == QLatin1String(r.activeState); });
    return row == std::end(ActiveStates) ? TServiceState::NotInstalled : row->state;
}

QString SystemdUnitName(const QString& service) {
    return service.contains(QLatin1Char('.')) ? service : service + QStringLiteral(".service");
}
