#include <gtest/gtest.h>

#include "KvServiceControl.h"
#include "SystemdUnitState.h"

namespace {

struct UnitCase {
    const char* load;
    const char* active;
    TServiceState state;
};

TEST(SystemdUnitState, UnitStatesMapToServiceStates) {
    const UnitCase cases[] = {
        {"loaded", "inactive", TServiceState::Stopped},
        {"loaded", "failed", TServiceState::Stopped},
        {"loaded", "activating", TServiceState::StartPending},
        {"loaded", "deactivating", TServiceState::StopPending},
        {"loaded", "active", TServiceState::Running},
        {"loaded", "reloading", TServiceState::Running},
        {"not-found", "inactive", TServiceState::NotInstalled},
        {"", "", TServiceState::NotInstalled},
        {"loaded", "maintenance", TServiceState::NotInstalled},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceStateOfUnit(QString::fromLatin1(c.load), QString::fromLatin1(c.active)), c.state)
            << c.load << " " << c.active;
}

TEST(SystemdUnitState, ServiceNamesBecomeUnitNames) {
    EXPECT_EQ(SystemdUnitName(QStringLiteral("KelvantoWorkstationService")),
              QStringLiteral("KelvantoWorkstationService.service"));
    EXPECT_EQ(SystemdUnitName(QStringLiteral("other.service")), QStringLiteral("other.service"));
}

TEST(ServiceStates, TextsAndWhatCountsAsRunning) {
    const std::pair<TServiceState, const char*> rows[] = {
        {TServiceState::NotInstalled, "Не установлен"},
        {TServiceState::Stopped, "Остановлен"},
        {TServiceState::StartPending, "Стартует"},
        {TServiceState::StopPending, "Завершается"},
        {TServiceState::Running, "Запущен"},
        {TServiceState::ContinuePending, "Ожидание продолжения"},
        {TServiceState::PausePending, "Ожадине паузы"},
        {TServiceState::Paused, "Пауза"},
    };
    for (const auto& [state, text] : rows) {
        EXPECT_EQ(ServiceStateText(state), QString::fromUtf8(text));
        EXPECT_EQ(ServiceCountsAsRunning(state),
                  state != TServiceState::NotInstalled && state != TServiceState::Stopped);
    }
    EXPECT_EQ(ServiceStateText(static_cast<TServiceState>(8)), QString());
}

} // namespace
