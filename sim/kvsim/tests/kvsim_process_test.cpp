// The program as a user runs it: it announces its line and face terminal, the line answers
// as a reader does, the terminal listens on loopback only, and a stop signal ends it cleanly.
#include "communication/tests/pty_pair.h"
#include "rbus/rbus_codec.h"
#include "tshark_fields.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Announced {
    QString line;
    QString face;
    QStringList lines; // every line announced, in order
};

Announced StartAndRead(QProcess& process, const QStringList& args) {
    process.start(QStringLiteral(KVSIM_EXE), args);
    Announced a;
    while (process.waitForReadyRead(5000) || process.canReadLine()) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("line "))) {
                a.line = line.mid(5);
                a.lines << a.line;
            } else if (line.startsWith(QLatin1String("face ")))
                a.face = line.mid(5);
            else if (line == QLatin1String("ready"))
                return a;
        }
    }
    ADD_FAILURE() << "no 'ready' line; stderr: " << process.readAllStandardError().toStdString();
    return a;
}

std::vector<std::uint8_t> Identify(const QString& path) {
    const int fd = communication::testing::open_raw(path.toStdString());
    const auto request = kv::rbus::encode(kv::rbus::rbus_message::from_header(0x0F, {}), nullptr);
    std::vector<std::uint8_t> answer;
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        pollfd p{fd, POLLIN, 0};
        std::uint8_t bytes[64];
        while (answer.size() < 16 && ::poll(&p, 1, 2000) > 0) {
            const auto n = ::read(fd, bytes, sizeof bytes);
            if (n <= 0)
                break;
            answer.insert(answer.end(), bytes, bytes + n);
        }
    }
    ::close(fd);
    return answer;
}

TEST(KvsimProcess, LineAnswersAndEachStopSignalEndsCleanly) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess process;
        const auto a = StartAndRead(process, {"--serial", "0A1B2C3D"});
        ASSERT_TRUE(a.line.startsWith(QLatin1String("/dev/pts/"))) << a.line.toStdString();
        const auto answer = Identify(a.line);
        ASSERT_EQ(answer.size(), 16u);
        EXPECT_EQ(answer[0], 0x0F);
        EXPECT_EQ((std::vector<std::uint8_t>(answer.begin() + 2, answer.begin() + 6)),
                  (std::vector<std::uint8_t>{0x3D, 0x2C, 0x1B, 0x0A}));

        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(process.readAllStandardOutput().contains("stopped"));
    }
}

// Each line is announced and served on its own; a fault named by line and address silences that
// reader alone, and serial numbers run on from line to line.
TEST(KvsimProcess, EveryLineIsAnnouncedAndAnswersOnItsOwn) {
    QProcess process;
    const auto a = StartAndRead(process, {"--lines", "3", "--serial", "00000010", "--fault", "2:0=silent"});
    ASSERT_EQ(a.lines.size(), 3);
    const std::uint8_t serials[] = {0x10, 0, 0x12};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        const auto answer = Identify(a.lines[n]);
        if (n == 1) {
            EXPECT_TRUE(answer.empty());
            continue;
        }
        ASSERT_EQ(answer.size(), 16u);
        EXPECT_EQ(answer[2], serials[n]);
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(KvsimProcess, FaceTerminalListensOnLoopbackOnly) {
    QProcess process;
    const auto a = StartAndRead(process, {"--face-port", "0"});
    ASSERT_TRUE(a.face.startsWith(QLatin1String("127.0.0.1:"))) << a.face.toStdString();
    const quint16 port = a.face.mid(10).toUShort();
    QTcpSocket loopback;
    loopback.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(loopback.waitForConnected(2000));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(KvsimProcess, UsageErrorsGiveStatusTwo) {
    QProcess process;
    process.start(QStringLiteral(KVSIM_EXE), {"--readers", "9"});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("invalid value for --readers"));
}

TEST(KvsimProcess, TakenFacePortIsAnErrorNotASilentFallback) {
    QProcess first;
    const auto a = StartAndRead(first, {"--face-port", "0"});
    QProcess second;
    second.start(QStringLiteral(KVSIM_EXE), {"--face-port", a.face.mid(10)});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("cannot listen"));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    first.waitForFinished(5000);
}

// --trace: each line's frames as its readers hear and send them, a fault put on the line shown as
// the master will judge it.
TEST(KvsimProcess, TraceRecordsTheReadersSideOfEveryLine) {
    if (kv::testing::tshark_path().empty())
        GTEST_SKIP() << "tshark is not installed";
    const std::string capture = kv::testing::scratch_capture("kvsim.pcapng");
    QProcess process;
    const auto a = StartAndRead(
        process, {"--lines", "2", "--trace", QString::fromStdString(capture), "--fault", "2:0=corrupt-crc"});
    ASSERT_EQ(a.lines.size(), 2);
    for (const QString& line : a.lines)
        EXPECT_EQ(Identify(line).size(), 16u);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);

    struct stat st {};
    ASSERT_EQ(::stat(capture.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string one = a.lines[0].toStdString();
    const std::string two = a.lines[1].toStdString();
    const std::vector<std::vector<std::string>> expected = {
        {one, "to reader", "get_info_ext", "accepted"},
        {one, "from reader", "get_info_ext", "accepted"},
        {two, "to reader", "get_info_ext", "accepted"},
        {two, "from reader", "get_info_ext", "rejected: bad frame CRC"},
    };
    EXPECT_EQ(kv::testing::tshark_rows(
                  capture, {"frame.interface_name", "kvbus.direction", "kvbus.command", "kvbus.status"}),
              expected);
}

TEST(KvsimProcess, TraceFileThatCannotBeCreatedStopsItBeforeServing) {
    QProcess process;
    process.start(QStringLiteral(KVSIM_EXE), {"--trace", "/nonexistent/folder/kvsim.pcapng"});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("cannot create the trace file"));
    EXPECT_FALSE(process.readAllStandardOutput().contains("ready"));
}

} // namespace
