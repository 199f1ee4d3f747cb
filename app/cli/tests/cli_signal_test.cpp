// The built kvcfg as a process, ended by a real SIGINT or SIGTERM in the middle of its work.
#include "cli_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

class CliSignalTest : public CliTest {
protected:
    // Starts kvcfg with `args`, its Config.kvf in the test's folder.
    void Start(const QStringList& args) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KVCFG_PATH), args);
        ASSERT_TRUE(process.waitForStarted(5000));
    }
    // Waits until the reader has seen a request with `command`, at most a few seconds.
    bool SeenCommand(std::uint8_t command) {
        for (int polls = 0; polls < 1000; ++polls) {
            for (const auto c : Commands())
                if (c == command)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Sends `signal` and returns how long the program took to end.
    std::chrono::milliseconds Signal(int signal) {
        const auto sent = std::chrono::steady_clock::now();
        ::kill(static_cast<pid_t>(process.processId()), signal);
        EXPECT_TRUE(process.waitForFinished(15000));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    }

    QProcess process;
};

TEST_F(CliSignalTest, SigintStopsAWriteAndLeavesTheReaderWhole) {
    const auto before = Bank(0);
    {
        auto hold = bus.hold();
        reader->faults().late_ms = 150;
    }
    Start({"write", "--com", Port(), File("e.json", R"({"settings":{"LockTime":99}})")});
    ASSERT_TRUE(SeenCommand(0x13)) << "the write reaches its blocks";
    EXPECT_LT(Signal(SIGINT), std::chrono::seconds(3));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT);
    EXPECT_TRUE(process.readAllStandardError().contains("kvcfg: interrupted"));
    auto hold = bus.hold();
    EXPECT_EQ(reader->state().settings.commits(), 0u);
    EXPECT_EQ(reader->state().settings.stored(0), before);
}

TEST_F(CliSignalTest, SigtermEndsTheCardSearch) {
    Start(QStringList{"cards"} + Com());
    ASSERT_TRUE(SeenCommand(0x01)) << "libkvsdk keys the reader before polling it";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(Signal(SIGTERM), std::chrono::seconds(3));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << process.readAllStandardError().toStdString();
}

TEST_F(CliSignalTest, SigintEndsAFaceCommandWaitingOnASilentTerminal) {
    // Accepts the connection and never answers: only the terminal's 8 s read time-out would end it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Start({"face", "info", "--face", QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), "--pass", "x"});
    ASSERT_TRUE(silent.waitForNewConnection(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(Signal(SIGINT), std::chrono::seconds(3));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT);
    EXPECT_TRUE(process.readAllStandardError().contains("kvcfg: interrupted"));
}

} // namespace
