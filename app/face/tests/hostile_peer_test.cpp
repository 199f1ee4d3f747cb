// A faulty or hostile terminal or installation server ends a command in bounded time and memory, with
// a reason that says what went wrong.
#include "KvFaceDriver.h"
#include "face_terminal.h"
#include "install_server.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using kvsim::face_fault;

// Read time-out given to each driver, in milliseconds; a silent terminal is ended by it and leaves
// the "read time-out" detail.
constexpr int DriverTimeoutMs = 1000;
// Deadline for the slow cases. It is longer than the 1000 ms read time-out, so against the
// terminal only a peer that keeps sending, never a silent one, runs into it.
constexpr int ShortDeadlineMs = 1500;
// Gap between dripped pieces; at 100 ms it stays well under the 1000 ms read time-out, so no
// single read ever times out.
constexpr int DripIntervalMs = 100;

// The cap in whole MiB by integer division, as the expected details print it; a cap of 8388608
// bytes would read "8 MiB".
const QString CapText = QStringLiteral("%1 MiB").arg(HttpReplyBodyCapBytes / (1024 * 1024));

// Fixture pairing a simulated terminal on a local port with a driver aimed at it; every line the
// driver logs is kept, so a test can require exactly one line per failed call.
class HostileTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT_TRUE ends the test here when no port can be bound, before the address is given to
        // the driver.
        ASSERT_TRUE(terminal.listen());
        driver.SetDrviverIp(terminal.address());
        // The first argument is ignored; tests clear this list before each call whose log they
        // check.
        driver.SetOnLog([this](TFdObj, const QString& line) { log.append(line); });
        terminal.set_drip_interval_ms(DripIntervalMs);
    }

    kvsim::face_terminal terminal;
    // Built with the 1000 ms read time-out; tests change the exchange deadline through
    // HttpLimits().
    TKvFaceDriver driver{DriverTimeoutMs};
    QStringList log;
};

} // namespace

// Faults fall into time-outs (code "-1") and replies that are too big or not the expected JSON
// (code "-5"); each must leave both the code and a detail that names the cause.
TEST_F(HostileTerminal, EveryFaultEndsTheCommandWithItsReason) {
    // Only the dripping terminal gets a shortened deadline; the others must be stopped by their own bound.
    const struct {
        face_fault fault;
        // Size the terminal announces or sends for the oversize faults, zero otherwise; 1LL << 32
        // does not fit in 32 bits, and the cap plus one byte is the smallest body over the limit.
        qint64 oversize;
        QString code;
        QString detail;
    } cases[] = {
        {face_fault::silent, 0, "-1", "read time-out"},
        {face_fault::drip, 0, "-1", QStringLiteral("no complete reply within %1 ms").arg(ShortDeadlineMs)},
        {face_fault::endless_body, 0, "-5", "reply body over the " + CapText + " limit"},
        {face_fault::announced_oversize, 1LL << 32, "-5",
         QStringLiteral("reply body of %1 bytes announced, over the %2 limit").arg(1LL << 32).arg(CapText)},
        {face_fault::unannounced_oversize, HttpReplyBodyCapBytes + 1, "-5",
         "reply body over the " + CapText + " limit"},
        {face_fault::chunked_oversize, 1LL << 30, "-5", "reply body over the " + CapText + " limit"},
        {face_fault::not_json, 0, "-5", "HTTP 200 reply is not a JSON object"},
        {face_fault::malformed_json, 0, "-5", "HTTP 200 reply is not a JSON object"},
        {face_fault::wrong_types, 0, "-5", "reply member \"success\" is missing or not true/false"},
    };
    // A request with a body, so that the client knows when it has gone out; the reply, dripped, would
    // take 100 s.
    const QByteArray longReply =
        R"({"code":"LAN_SUS-0","msg":")" + QByteArray(1000, 'm') + R"(","result":1,"success":true})";
    // One reply serves every case; the fault decides how it is delivered.
    terminal.set_canned_reply("/restartDevice", 200, longReply);
    for (const auto& c : cases) {
        // The fault's enum value, as an int, labels any failure raised inside the loop.
        SCOPED_TRACE(int(c.fault));
        // Every case but drip keeps the product deadline, so each must be stopped by the read
        // time-out, the size cap or the parse.
        driver.HttpLimits().DeadlineMs =
            c.fault == face_fault::drip ? ShortDeadlineMs : HttpExchangeDeadlineMs;
        terminal.set_fault(c.fault);
        terminal.set_oversize_bytes(c.oversize);
        // Cleared per case so the log check sees only this call's line.
        log.clear();
        EXPECT_FALSE(driver.RestartDevice());
        EXPECT_EQ(driver.LastErrCode(), c.code);
        EXPECT_EQ(driver.LastErrDetail().toStdString(), c.detail.toStdString());
        QString text;
        // The log carries the generic text for the code, not the detail: the address, a space,
        // then what GetErrStr gives for that code.
        TKvFaceDriver::GetErrStr(c.code, text);
        EXPECT_EQ(log, QStringList{terminal.address() + " " + text});
    }
    // The terminal is usable again at once.
    terminal.set_fault(face_fault::none);
    // Success also resets the detail left by the last fault.
    EXPECT_TRUE(driver.RestartDevice());
    EXPECT_EQ(driver.LastErrDetail(), "");
}

TEST_F(HostileTerminal, DeadlineEndsADripThatNeverFallsSilent) {
    // No single read waits the 1 s time-out, so only the deadline ends the exchange.
    terminal.set_fault(face_fault::drip);
    driver.HttpLimits().DeadlineMs = ShortDeadlineMs;
    // Timed to show the call did not end early: with 100 ms of slack, at least 1400 ms must pass.
    QElapsedTimer clock;
    clock.start();
    QString json;
    EXPECT_FALSE(driver.GetDeviceInfoAsJson(json));
    EXPECT_GE(clock.elapsed(), ShortDeadlineMs - 100);
    EXPECT_EQ(driver.LastErrDetail(), QStringLiteral("no complete reply within %1 ms").arg(ShortDeadlineMs));

    // The product's deadline lets a slow but steady terminal finish.
    driver.HttpLimits().DeadlineMs = HttpExchangeDeadlineMs;
    // The same drip at 1 ms, under the product deadline, finishes.
    terminal.set_drip_interval_ms(1);
    EXPECT_TRUE(driver.GetDeviceInfoAsJson(json));
}

// Several exchanges of one command share its deadline: a dripping terminal ends the command when
// it passes, and what comes after (a closing request) is not sent at all.
TEST_F(HostileTerminal, CommandDeadlineBoundsEveryExchangeOfTheCommand) {
    terminal.set_fault(face_fault::drip);
    // One deadline for the whole command, across all its exchanges.
    driver.StartCommandDeadline(ShortDeadlineMs);
    // Worded differently from the exchange deadline, so the test can tell which of the two ended
    // the call.
    const QString reason = QStringLiteral("the command's deadline of %1 ms passed").arg(ShortDeadlineMs);
    QString json;
    EXPECT_FALSE(driver.GetDeviceInfoAsJson(json));
    EXPECT_EQ(driver.LastErrCode(), "-1");
    EXPECT_EQ(driver.LastErrDetail(), reason);

    // With the request list cleared, an empty list afterwards shows the next command sent nothing;
    // the passed deadline still holds until StartCommandDeadline is called again.
    terminal.clear_requests();
    EXPECT_FALSE(driver.StartReadCardNo());
    EXPECT_EQ(driver.LastErrDetail(), reason);
    EXPECT_TRUE(terminal.requests().empty());

    // The exchange's own deadline still names itself when it comes first.
    driver.StartCommandDeadline(HttpCommandDeadlineMs);
    driver.HttpLimits().DeadlineMs = ShortDeadlineMs;
    EXPECT_FALSE(driver.GetDeviceInfoAsJson(json));
    EXPECT_EQ(driver.LastErrDetail(), QStringLiteral("no complete reply within %1 ms").arg(ShortDeadlineMs));

    // The healthy call after this succeeds, so zero does not leave a passed deadline in force.
    driver.StartCommandDeadline(0);
    terminal.set_fault(face_fault::none);
    EXPECT_TRUE(driver.GetDeviceInfoAsJson(json));
}

TEST_F(HostileTerminal, CancelEndsARunningCommandAndStopsTheNextOneBeforeItIsSent) {
    // Dripped, this reply would hold the command for the whole deadline.
    terminal.set_fault(face_fault::drip);
    QElapsedTimer clock;
    clock.start();
    constexpr qint64 CancelAfterMs = 300;
    // Polled by the driver; it turns true after 300 ms and stays true, which the second half
    // relies on. It holds the clock by reference, so it is removed below before the clock goes
    // away.
    driver.SetCancelProc([&clock] { return clock.elapsed() > CancelAfterMs; });
    QString json;
    EXPECT_FALSE(driver.GetDeviceInfoAsJson(json));
    // Well under a quarter of the product deadline, so the cancel, not a deadline, ended the call.
    EXPECT_LT(clock.elapsed(), HttpExchangeDeadlineMs / 4);
    EXPECT_EQ(driver.LastErrCode(), "-1");
    // Cancellation shares code "-1" with the time-outs; only the detail tells them apart.
    EXPECT_EQ(driver.LastErrDetail(), "interrupted");

    terminal.clear_requests();
    // Still cancelled, RestartDevice is stopped before any request, and the terminal counts no
    // restart.
    EXPECT_FALSE(driver.RestartDevice());
    EXPECT_TRUE(terminal.requests().empty());
    EXPECT_EQ(terminal.restarts(), 0);

    driver.SetCancelProc(nullptr);
    terminal.set_fault(face_fault::none);
    EXPECT_TRUE(driver.RestartDevice());
}

TEST_F(HostileTerminal, BodyJustUnderTheCapIsTaken) {
    // The JSON around the data adds 26 characters, so the whole body is 74 bytes under the cap.
    const QByteArray data(HttpReplyBodyCapBytes - 100, 'A');
    terminal.set_canned_reply("/device/callback", 200, R"({"success":true,"data":")" + data + R"("})");
    // The read time-out of a loaded machine, not the fixture's short one: this is about the cap.
    TKvFaceDriver patient{30000};
    patient.SetDrviverIp(terminal.address());
    QString json;
    EXPECT_TRUE(patient.GetCallBack(json));
    // Two characters more than the data, which matches the data string with its quotes.
    EXPECT_EQ(json.size(), data.size() + 2);
}

// Each reply is HTTP 200 JSON that the command cannot use; every case must give code "-5", a
// detail naming the member at fault and the single log line "Bad reply".
TEST_F(HostileTerminal, RepliesThatDoNotCarryWhatTheCommandNeeds) {
    const struct {
        const char* name;
        QString path;
        QByteArray body;
        // Each call captures the fixture by reference and makes its own output variables.
        std::function<bool()> call;
        QString detail;
    } cases[] = {
        {"info without data", "/device/information", R"({"code":"LAN_SUS-0","success":true})",
         [&] {
             QString json;
             return driver.GetDeviceInfoAsJson(json);
         },
         "reply without \"data\""},
        {"info that is no object", "/device/information", R"({"success":true,"data":[1,2]})",
         [&] {
             TDriverInfo info;
             return driver.GetDeviceInfo(info);
         },
         "reply member \"data\" is not an object"},
        {"key as a number", "/getDeviceKey", R"({"success":true,"data":42})",
         [&] {
             QString key;
             return driver.GetDeviceKey(key);
         },
         "reply member \"data\" is missing or not a string"},
        {"reader answer as an object", "/device/sendData", R"({"success":true,"data":{"a":1}})",
         [&] {
             // The length is passed so the NUL byte stays in the two-byte frame.
             QByteArray frame("\x0F\x00", 2);
             return driver.SendData(frame);
         },
         "reply member \"data\" is missing or not a string"},
        {"reader answer missing", "/device/sendData", R"({"success":true})",
         [&] {
             QByteArray frame("\x0F\x00", 2);
             return driver.SendData(frame);
         },
         "reply member \"data\" is missing or not a string"},
        {"reader answer not base64", "/device/sendData", R"({"success":true,"data":"D?*!"})",
         [&] {
             QByteArray frame("\x0F\x00", 2);
             return driver.SendData(frame);
         },
         "reply member \"data\" is not base64"},
        {"similarity as text", "/photoComparison", R"({"success":true,"data":"high"})",
         [&] {
             qint64 similarity = 0;
             return driver.PhotoComparison("QUJD", "REVG", similarity);
         },
         "reply member \"data\" is not a number"},
        {"failure without a code", "/restartDevice", R"({"success":false,"msg":"no"})",
         [&] { return driver.RestartDevice(); }, "failure reply without a code"},
    };
    for (const auto& c : cases) {
        // Served for this path only; it is emptied again before the next case.
        terminal.set_canned_reply(c.path, 200, c.body);
        log.clear();
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(driver.LastErrCode(), "-5") << c.name;
        EXPECT_EQ(driver.LastErrDetail(), c.detail) << c.name;
        EXPECT_EQ(log, QStringList{terminal.address() + " Bad reply"}) << c.name;
        terminal.set_canned_reply(c.path, 200, {});
    }
}

// A "does not exist" answer, as code LAN_EXP-3009 or as HTTP 404, counts as success for deleting
// and finding and as failure for other commands; the code is recorded either way.
TEST_F(HostileTerminal, DoesNotExistCountsOnlyForDeletingAndFinding) {
    const QByteArray missing =
        R"({"code":"LAN_EXP-3009","msg":"Person ID 5 does not exist","success":false})";
    const struct {
        const char* name;
        QString path;
        std::function<bool()> call;
        bool result;
    } cases[] = {
        {"delete person", "/person/delete", [&] { return driver.PersonDelete("5"); }, true},
        {"delete faces", "/face/deletePerson", [&] { return driver.FaceDeletePerson("5"); }, true},
        {"delete records", "/newDeleteRecordsByUnixTime",
         [&] { return driver.DeleteRecordsByUnixTime("5", 2, 1); }, true},
        {"find person", "/person/find",
         [&] {
             TAnsw_FindPerson_ found;
             return driver.PersonFind("5", found);
         },
         true},
        {"restart", "/restartDevice", [&] { return driver.RestartDevice(); }, false},
        {"info", "/device/information",
         [&] {
             QString json;
             return driver.GetDeviceInfoAsJson(json);
         },
         false},
    };
    for (const auto& c : cases) {
        terminal.set_canned_reply(c.path, 200, missing);
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(driver.LastErrCode(), "LAN_EXP-3009") << c.name;
        // After a 404, LastErrCode is "-4", whatever the body says.
        terminal.set_canned_reply(c.path, 404, "{\"msg\":\"The object does not exist\"}");
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(driver.LastErrCode(), "-4") << c.name;
        terminal.set_canned_reply(c.path, 200, {});
    }
}

namespace {

// Fixture with a TLS installation server using the certificate and key from the KV_TEST_PKI_DIR
// directory, one login and one network; the driver is given the test CA file.
class HostileServer : public ::testing::Test {
protected:
    void SetUp() override {
        const QDir pki(QStringLiteral(KV_TEST_PKI_DIR));
        ASSERT_TRUE(server.listen(pki.filePath("server.pem"), pki.filePath("server.key")));
        server.set_credentials("installer", "pw-42");
        // One network, so the healthy lookup has a result; one test empties the list to get the
        // "no network" reason.
        server.nets().push_back({"net-1"});
        driver.SetServerCaFile(pki.filePath("ca.pem"));
    }

    kvsim::install_server server;
    TKvFaceDriver driver{DriverTimeoutMs};
};

} // namespace

// Each delivery fault must end GetIpFromServerKv with a reason that starts with the name of the
// failing call.
TEST_F(HostileServer, EveryFaultEndsTheLookupWithItsReason) {
    using kvsim::delivery;
    const struct {
        delivery mode;
        bool unreadable;
        QString reason;
    } cases[] = {
        // The service's own read time-out is 20 s; the deadline comes first.
        {delivery::silent, false,
         QStringLiteral("GetAllNets: no complete reply within %1 ms").arg(ShortDeadlineMs)},
        {delivery::drip, false,
         QStringLiteral("GetAllNets: no complete reply within %1 ms").arg(ShortDeadlineMs)},
        {delivery::endless_body, false, "GetAllNets: reply body over the " + CapText + " limit"},
        {delivery::announced_oversize, false,
         QStringLiteral("GetAllNets: reply body of %1 bytes announced, over the %2 limit")
             .arg(1LL << 32)
             .arg(CapText)},
        {delivery::unannounced_oversize, false, "GetAllNets: reply body over the " + CapText + " limit"},
        {delivery::normal, true, "GetAllNets: reply without a readable result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        kvsim::delivery_settings how;
        how.mode = c.mode;
        how.drip_interval_ms = DripIntervalMs;
        // Only the two oversize modes use this: 1LL << 32 announced, or the cap plus one byte
        // sent.
        how.oversize_bytes = c.mode == delivery::announced_oversize ? 1LL << 32 : HttpReplyBodyCapBytes + 1;
        server.set_delivery(how);
        server.set_unreadable_replies(c.unreadable);
        const bool slow = c.mode == delivery::silent || c.mode == delivery::drip;
        // Here silent as well as drip gets the short deadline.
        driver.HttpLimits().DeadlineMs = slow ? ShortDeadlineMs : HttpExchangeDeadlineMs;
        QList<TDriverInfo> infos;
        std::optional<QStringList> list;
        EXPECT_FALSE(driver.GetIpFromServerKv(server.address(), "installer", infos, list, "pw-42"));
        EXPECT_EQ(driver.LastLookupError().toStdString(), c.reason.toStdString());
        // A failed lookup leaves the terminal error code empty; its reason is only in
        // LastLookupError.
        EXPECT_EQ(driver.LastErrCode(), "");
    }
    // Default settings bring back normal delivery, as the lookup that follows shows.
    server.set_delivery({});
    server.set_unreadable_replies(false);
    QList<TDriverInfo> infos;
    std::optional<QStringList> list;
    EXPECT_TRUE(driver.GetIpFromServerKv(server.address(), "installer", infos, list, "pw-42"));
    EXPECT_EQ(driver.LastLookupError(), "");
}

TEST_F(HostileServer, RefusalsAndMissingDataAreTold) {
    QList<TDriverInfo> infos;
    std::optional<QStringList> list;
    // A wrong password yields HTTP 500, with the server's message passed through.
    EXPECT_FALSE(driver.GetIpFromServerKv(server.address(), "installer", infos, list, "wrong"));
    EXPECT_EQ(driver.LastLookupError(),
              "GetAllNets: HTTP 500 An error occurred when verifying security for the message.");
    server.nets().clear();
    EXPECT_FALSE(driver.GetIpFromServerKv(server.address(), "installer", infos, list, "pw-42"));
    EXPECT_EQ(driver.LastLookupError(), "the server knows no network");
    // An empty address is refused with a reason of its own.
    EXPECT_FALSE(driver.GetIpFromServerKv("", "installer", infos, list, "pw-42"));
    EXPECT_EQ(driver.LastLookupError(), "no server address or login");
}
