// The face terminal commands, and a reader reached through the terminal's channel.
#include "cli_fixture.h"

#include "face_terminal.h"

#include <QJsonDocument>

namespace {

// A reader on its own bus is reached through the simulated face terminal's data line. The
// constructor attaches that reader, wires the bus to the terminal and starts the terminal
// listening, all before each test.
class CliFaceTest : public CliTest {
protected:
    CliFaceTest() {
        // A separate bus keeps this reader apart from the fixture's reader on the pseudo-terminal,
        // and it answers at address 0.
        faceReader = &faceBus.attach(0, kvsim::reader_identity{0x00C0FFEE, 0x030F, 2, 20, 0});
        terminal.set_send_data_line(faceBus);
        EXPECT_TRUE(terminal.listen());
    }
    // The terminal's address and password are passed on the command line.
    // PasswordFromTheEnvironment leaves out --pass to test the other source.
    QStringList Face() const { return {"--face", terminal.address(), "--pass", terminal.password()}; }

    kvsim::simulated_bus faceBus;
    kvsim::simulated_reader* faceReader = nullptr;
    kvsim::face_terminal terminal;
};

TEST_F(CliFaceTest, InfoPrintsTheTerminalsJson) {
    ASSERT_EQ(Run(QStringList{"face", "info"} + Face()), 0) << err.toStdString();
    const auto info = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(info["deviceKey"].toString(), "84E0F4200C15E2E3");
}

TEST_F(CliFaceTest, RebootAndReaderRestart) {
    ASSERT_EQ(Run(QStringList{"face", "reboot"} + Face()), 0) << err.toStdString();
    // The terminal counts its restarts, so a single reboot must show exactly one.
    EXPECT_EQ(terminal.restarts(), 1);
    // The requests are cleared so that the count below covers only reboot-reader.
    terminal.clear_requests();
    ASSERT_EQ(Run(QStringList{"face", "reboot-reader"} + Face()), 0) << err.toStdString();
    ASSERT_GE(terminal.requests().size(), 2u);
    EXPECT_TRUE(terminal.reading_cards()) << "card reading is running again";
}

TEST_F(CliFaceTest, PasswordFromTheEnvironment) {
    terminal.set_password(QStringLiteral("s3cret"));
    // With no --pass and no environment value, the tool falls back to its stored default, which
    // the changed password refuses, giving status 1.
    EXPECT_EQ(Run({"face", "info", "--face", terminal.address()}), 1)
        << "the stored default is not the password";
    EXPECT_TRUE(err.contains(QLatin1String("refused or did not answer"))) << err.toStdString();
    // The variable is set for a single run and unset straight away, so it cannot reach later runs
    // or tests.
    qputenv("KVCFG_FACE_PASS", "s3cret");
    const int status = Run({"face", "info", "--face", terminal.address()});
    qunsetenv("KVCFG_FACE_PASS");
    EXPECT_EQ(status, 0) << err.toStdString();
}

TEST_F(CliFaceTest, TerminalFaultsGiveStatusOne) {
    for (const auto fault : {kvsim::face_fault::unauthorized, kvsim::face_fault::internal_error_json,
                             kvsim::face_fault::close_without_answer}) {
        // The fault's number names the failing case in the trace.
        SCOPED_TRACE(static_cast<int>(fault));
        terminal.set_fault(fault);
        EXPECT_EQ(Run(QStringList{"face", "reboot"} + Face()), 1);
        EXPECT_TRUE(err.startsWith(QLatin1String("kvcfg: the reboot failed"))) << err.toStdString();
    }
}

// A terminal that drips its replies ends the whole command at its deadline, the closing request
// included, and the reason names the deadline.
TEST_F(CliFaceTest, DrippingTerminalEndsTheCommandAtItsDeadline) {
    // Replies trickle in every 100 ms, so a command needing several of them cannot finish inside
    // the 1500 ms deadline that the fixture passes to the tool.
    faceCommandDeadlineMs = 1500;
    terminal.set_fault(kvsim::face_fault::drip);
    terminal.set_drip_interval_ms(100);
    const QString reason = "the command's deadline of 1500 ms passed";
    const struct {
        const char* name;
        QStringList args;
        QString failure;
    } cases[] = {
        {"info", QStringList{"face", "info"} + Face(), "kvcfg: reading the device information failed"},
        {"reader read", QStringList{"read"} + Face(), "kvcfg: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log is cleared per case, so the single-request check counts only this
        // command.
        terminal.clear_requests();
        EXPECT_EQ(Run(c.args), 1);
        EXPECT_TRUE(err.startsWith(c.failure)) << err.toStdString();
        EXPECT_TRUE(err.contains(reason)) << err.toStdString();
        EXPECT_FALSE(err.contains("Connect error)")) << err.toStdString();
        // Nothing after the request the deadline cut off: no closing request either.
        EXPECT_EQ(terminal.requests().size(), 1u);
    }
}

TEST_F(CliFaceTest, ReaderInsideTheTerminalReadAndWritten) {
    // Each call runs read again and parses what it printed, so the second call sees the effect of
    // the write.
    auto json = [&] {
        EXPECT_EQ(Run(QStringList{"read"} + Face()), 0) << err.toStdString();
        return QJsonDocument::fromJson(out.toUtf8()).object();
    };
    EXPECT_EQ(json()["identity"].toObject()["serialNumber"].toString(), "00-C0-FF-EE");
    ASSERT_EQ(
        Run(QStringList{"write"} + Face() + QStringList{File("e.json", R"({"settings":{"LockTime":12}})")}),
        0)
        << err.toStdString();
    EXPECT_EQ(json()["settings"].toObject()["LockTime"].toInt(), 12);
    // After the command closes its link to the reader, the terminal must be back to reading cards.
    EXPECT_TRUE(terminal.reading_cards()) << "the terminal reads cards again after the link closes";
}

} // namespace
