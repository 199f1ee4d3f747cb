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
        if (!systemd.running())
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }
    // Short limits keep a job that never ends from holding the test up.
    TSystemdServiceControl Control(std::chrono::milliseconds limit = 2000ms) {
        return TSystemdServiceControl(systemd.client(QStringLiteral("service-test-client")), limit, 5ms);
    }

    fake_systemd systemd;
};

TEST_F(SystemdControl, QueryMapsTheUnitState) {
    systemd.set_unit(Unit, {.active = QStringLiteral("reloading")});
    ASSERT_TRUE(systemd.publish());
    auto control = Control();
    EXPECT_EQ(control.QueryState(Service), TServiceState::Running);
    EXPECT_EQ(control.QueryState(QStringLiteral("OtherService")), TServiceState::NotInstalled);
}

TEST_F(SystemdControl, StartAndStopWaitUntilTheUnitSettles) {
    systemd.set_unit(Unit, {});
    ASSERT_TRUE(systemd.publish());
    auto control = Control();
    EXPECT_EQ(control.QueryState(Service), TServiceState::Stopped);
    EXPECT_TRUE(control.Start(Service));
    EXPECT_EQ(control.QueryState(Service), TServiceState::Running);
    EXPECT_TRUE(control.Stop(Service));
    EXPECT_EQ(control.QueryState(Service), TServiceState::Stopped);
    EXPECT_EQ(systemd.unit(Unit).starts, 1);
    EXPECT_EQ(systemd.unit(Unit).stops, 1);
}

TEST_F(SystemdControl, StartThatFailsIsReportedWithoutWaitingOut) {
    systemd.set_unit(Unit, {.start_ends = QStringLiteral("failed")});
    ASSERT_TRUE(systemd.publish());
    // A limit far beyond the job's time: only the settled state can end the wait early.
    auto control = Control(20000ms);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(control.Start(Service));
    EXPECT_LT(elapsed.elapsed(), 10000) << "the failed unit ended the wait";
    EXPECT_EQ(control.QueryState(Service), TServiceState::Stopped);
}

TEST_F(SystemdControl, JobThatNeverEndsGivesUpAtTheLimit) {
    systemd.set_unit(Unit, {.active = QStringLiteral("active"), .stop_ends = QString()});
    ASSERT_TRUE(systemd.publish());
    auto control = Control(100ms);
    EXPECT_FALSE(control.Stop(Service));
    EXPECT_EQ(control.QueryState(Service), TServiceState::StopPending);
}

TEST_F(SystemdControl, UnknownUnitCannotBeStartedOrStopped) {
    ASSERT_TRUE(systemd.publish());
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
