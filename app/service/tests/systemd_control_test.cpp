#include <gtest/gtest.h>

#include <chrono>

#include <QElapsedTimer>

#include "SystemdServiceControl.h"
#include "fake_systemd.h"

namespace {

using namespace std::chrono_literals;

const QString Service = QStringLiteral("KelvantoWorkstationService");
const QString Unit = QStringLiteral("KelvantoWorkstationService.service");

class SystemdControl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!systemd.Running())
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }
    // Short limits keep a job that never ends from holding the test up.
    TSystemdServiceControl Control() { return TSystemdServiceControl(systemd.ClientBus(), 2000ms, 5ms); }

    TFakeSystemd systemd;
};

TEST_F(SystemdControl, QueryMapsTheUnitState) {
    auto& unit = systemd.AddUnit(Unit);
    unit.active = QStringLiteral("reloading");
    systemd.Serve();
    auto control = Control();
    EXPECT_EQ(control.QueryState(Service), TServiceState::Running);
    EXPECT_EQ(control.QueryState(QStringLiteral("OtherService")), TServiceState::NotInstalled);
}

TEST_F(SystemdControl, StartAndStopWaitUntilTheUnitSettles) {
    systemd.AddUnit(Unit);
    systemd.Serve();
    auto control = Control();
    EXPECT_EQ(control.QueryState(Service), TServiceState::Stopped);
    EXPECT_TRUE(control.Start(Service));
    EXPECT_EQ(control.QueryState(Service), TServiceState::Running);
    EXPECT_TRUE(control.Stop(Service));
    EXPECT_EQ(control.QueryState(Service), TServiceState::Stopped);
}

TEST_F(SystemdControl, StartThatFailsIsReportedWithoutWaitingOut) {
    auto& unit = systemd.AddUnit(Unit);
    unit.startEnds = QStringLiteral("failed");
    systemd.Serve();
    // A limit far beyond the job's time: only the settled state can end the wait early.
    TSystemdServiceControl control(systemd.ClientBus(), 20000ms, 5ms);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(control.Start(Service));
    EXPECT_LT(elapsed.elapsed(), 10000) << "the failed unit ended the wait";
    EXPECT_EQ(control.QueryState(Service), TServiceState::Stopped);
}

TEST_F(SystemdControl, JobThatNeverEndsGivesUpAtTheLimit) {
    auto& unit = systemd.AddUnit(Unit);
    unit.active = QStringLiteral("active");
    unit.stopEnds.clear();
    systemd.Serve();
    TSystemdServiceControl control(systemd.ClientBus(), 100ms, 5ms);
    EXPECT_FALSE(control.Stop(Service));
    EXPECT_EQ(control.QueryState(Service), TServiceState::StopPending);
}

TEST_F(SystemdControl, UnknownUnitCannotBeStartedOrStopped) {
    systemd.Serve();
    auto control = Control();
    EXPECT_FALSE(control.Start(Service));
    EXPECT_FALSE(control.Stop(Service));
}

TEST(SystemdControlWithoutBus, EverythingIsNotInstalled) {
    TSystemdServiceControl control(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                 QStringLiteral("nowhere")));
    EXPECT_EQ(control.QueryState(Service), TServiceState::NotInstalled);
    EXPECT_FALSE(control.Start(Service));
    EXPECT_FALSE(control.Stop(Service));
}

} // namespace
