// One instance per user: a second start brings the first window to the front and quits.
#include "CurrentUser.h"
#include "FirstHinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QString UniqueName() {
    return QStringLiteral("kv-shell-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(FirstInstance, SecondInstanceRestoresAndRaisesTheFirstWindow) {
    const QString name = UniqueName();
    QWidget window;
    window.showMinimized();
    TFirstInstance first;
    ASSERT_FALSE(first.CheckPrevInstanceNamed(name));
    first.SetWindow(&window);
    int activations = 0;
    QObject::connect(&first, &TFirstInstance::activationRequested, [&] { ++activations; });

    TFirstInstance second;
    EXPECT_TRUE(second.CheckPrevInstanceNamed(name));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 5000));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(FirstInstance, SocketLeftByACrashedInstanceDoesNotBlockTheNextStart) {
    const QString name = UniqueName();
    QFile stale(QDir::temp().filePath(name));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    TFirstInstance first;
    EXPECT_FALSE(first.CheckPrevInstanceNamed(name));
    TFirstInstance second;
    EXPECT_TRUE(second.CheckPrevInstanceNamed(name));
}

TEST(FirstInstance, NamesByModeCarryTheUser) {
    const QString user = KvCurrentUserName();
    EXPECT_TRUE(TFirstInstance::InstanceName(1).endsWith(QStringLiteral("-") + user));
    EXPECT_FALSE(TFirstInstance::InstanceName(1).contains(QLatin1Char('/')));
    EXPECT_FALSE(TFirstInstance::InstanceName(0).contains(QLatin1Char('/')));
    EXPECT_NE(TFirstInstance::InstanceName(0), TFirstInstance::InstanceName(1));
    EXPECT_EQ(TFirstInstance::InstanceName(2), QString());
    TFirstInstance instance;
    EXPECT_FALSE(instance.CheckPrevInstance(2));
}

TEST(FirstInstance, ProgramStartedAgainAsksTheFirstAndExits) {
    // This test plays the first instance under the program's own name.
    const QString name = QStringLiteral("KelvantoReaderConfig-") + KvCurrentUserName();
    QLocalServer first;
    first.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(first.listen(name)) << first.errorString().toStdString();

    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KV_SHELL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.hasPendingConnections(); }, 10000));
    // The event loop above may already have seen it finish.
    EXPECT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // It left no configuration behind: no window, no settings object was made.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
