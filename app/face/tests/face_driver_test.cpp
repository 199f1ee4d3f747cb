/*
 * Drives TKvFaceDriver against a simulated face terminal on the loopback interface and checks both
 * what reaches the terminal and what the driver reports back. The fixture starts the simulator,
 * points the driver at it and collects every log line. After each call, a test can compare the
 * error code, the log, and the recorded request: its method, path and the parameters after the
 * password. The tests cover address and port handling, how each reply fault maps to a code and log
 * line, the parameter encoding of every operation, per-command time-outs and their restoration,
 * raw reader frames, persons, configuration, photo scaling, similarity percentages, record
 * collection with deletion, and password changes.
 */
#include "FaceCommandTable.h"
#include "FaceTimeZone.h"
#include "KvFaceDriver.h"
#include "face_terminal.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Params = std::vector<std::pair<QString, QString>>;

// Serves both as the driver's constructor argument and as the expected default connect and read
// time-out, in milliseconds.
constexpr int DriverTimeoutMs = 3000;

// Each test gets a fresh simulator and driver. The log callback also asserts that every line is
// attributed to the face driver.
class FaceDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator listens on a free loopback port. Its address, with that port, is handed to
        // the driver so requests reach it.
        ASSERT_TRUE(terminal.listen());
        driver.SetDrviverIp(terminal.address());
        driver.SetOnLog([this](TFdObj source, const QString& line) {
            EXPECT_EQ(source, TFdObj::FdFaceDriver);
            log.append(line);
        });
    }

    // Parameters of the last request after the password, which always comes first.
    Params SentParams() const {
        const auto& sent = terminal.last_request().params;
        // A request without parameters fails the test instead of slicing past the end. The first
        // parameter must be the password; it is dropped, so cases compare only the operation's own
        // values.
        EXPECT_FALSE(sent.empty());
        if (sent.empty())
            return {};
        EXPECT_EQ(sent.front().first, "pass");
        return Params(sent.begin() + 1, sent.end());
    }

    // The host and port as the driver writes them at the start of each log line.
    QString Fip() const { return terminal.address(); }

    kvsim::face_terminal terminal;
    // Declared after the terminal, so the driver is constructed after the simulator and destroyed
    // before it.
    TKvFaceDriver driver{DriverTimeoutMs};
    // Every log line the driver emits during a test, in order. Tests clear it when only one call's
    // lines matter.
    QStringList log;
};

// Builds a gray JPEG of the given size in memory for the photo-scaling checks. Only its dimensions
// matter, not its pixels.
QByteArray Jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter(&out, "jpeg").write(image);
    return bytes;
}

// Decodes a base64 parameter and reads the image size from the bytes, so scaled photos can be
// checked by their dimensions.
QSize SizeOfBase64Image(const QString& base64) {
    QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return QImageReader(&in).size();
}

} // namespace

TEST_F(FaceDriverTest, AddressWithoutPortGoesToTheTerminalsPort) {
    const struct {
        QString written;
        QString read;
        QString fip;
    } cases[] = {
        {"10.0.0.150", "10.0.0.150", "10.0.0.150:8090"},
        {"10.0.0.150:80", "10.0.0.150", "10.0.0.150:80"},
        {"terminal.local", "terminal.local", "terminal.local:8090"},
    };
    for (const auto& c : cases) {
        driver.SetDrviverIp(c.written);
        EXPECT_EQ(driver.DrviverIp(), c.read);
        log.clear();
        QString data;
        // An unknown command logs the full address without sending anything.
        EXPECT_FALSE(driver.DoCommand(FcCommandCount, nullptr, data));
        // FcCommandCount is one past the last command, so DoCommand rejects it. It logs exactly
        // one line: the address followed by the text for code -3.
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log.front(), c.fip + QStringLiteral(" Сommand not described"));
    }
}

// A port given in the address overrides the default. The simulator's restart counter shows that
// the request really arrived.
TEST_F(FaceDriverTest, RequestsReachTheGivenPort) {
    driver.SetDrviverIp(QStringLiteral("127.0.0.1:%1").arg(terminal.port()));
    EXPECT_EQ(driver.DrviverIp(), "127.0.0.1");
    EXPECT_TRUE(driver.RestartDevice());
    EXPECT_EQ(terminal.restarts(), 1);
}

TEST_F(FaceDriverTest, UnknownCommandNumbersSendNothing) {
    // A negative number, exactly the count, and a number far above it all fail without any
    // request. The output, preset to "stale", is cleared even though nothing was sent.
    for (int command : {-1, int(FcCommandCount), 1000}) {
        QString data = "stale";
        EXPECT_FALSE(driver.DoCommand(command, nullptr, data));
        EXPECT_EQ(driver.LastErrCode(), "-3");
        EXPECT_TRUE(data.isEmpty());
    }
    EXPECT_TRUE(terminal.requests().empty());
}

// A wrong password yields the terminal's own code, LAN_EXP-1001. The log line appends the last
// person name in brackets, and the failure then clears that name. The password that was sent must
// not appear in the log.
TEST_F(FaceDriverTest, WrongPasswordGivesTheTerminalsCodeAndNeverShowsThePassword) {
    driver.SetDrviverPass("secret-9731");
    terminal.set_password("other");
    driver.SetLastPersonName("Иванов");
    EXPECT_FALSE(driver.RestartDevice());
    EXPECT_EQ(driver.LastErrCode(), "LAN_EXP-1001");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.front(), Fip() + " Password error, please check its validity [ Иванов ]");
    EXPECT_FALSE(log.front().contains("secret-9731"));
    EXPECT_TRUE(driver.LastPersonName().isEmpty());
    EXPECT_EQ(terminal.restarts(), 0);
}

// The terminal's message may quote the driver's default password. The driver must strip that
// password from the log line and keep the rest of the message. The deletion itself still counts as
// success.
TEST_F(FaceDriverTest, PasswordEchoedByTheTerminalIsKeptOutOfTheLog) {
    terminal.set_canned_reply(
        "/person/delete", 200,
        R"({"code":"LAN_EXP-3009","msg":"pass 40617395 id 5 does not exist","success":false})");
    EXPECT_TRUE(driver.PersonDelete("5"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_FALSE(log.front().contains("40617395")) << log.front().toStdString();
    EXPECT_TRUE(log.front().contains("does not exist"));
}

// Each simulated fault on the device-information request, with its expected result, code and log
// line. HTTP 401 and 502 become -4 and log the status and URL. Both not-found variants become -4
// silently. A 500 without JSON becomes -5. A 500 whose JSON carries a code takes that code.
// Unparsable JSON is -5, and a dropped connection is -1. The output is cleared in every case.
TEST_F(FaceDriverTest, ReplyCases) {
    using kvsim::face_fault;
    // The full URL the driver requests, as it appears in the 401 and 502 log lines.
    const QString url = "http://" + Fip() + "/device/information";
    const struct {
        face_fault fault;
        bool result;
        QString code;
        QString line; // empty: no log line
    } cases[] = {
        {face_fault::unauthorized, false, "-4", Fip() + " HTTP 401 " + url + " не существует "},
        {face_fault::bad_gateway, false, "-4", Fip() + " HTTP 502 " + url + " не существует "},
        {face_fault::not_found, false, "-4", ""},
        // Information is not a deletion: an object that "does not exist" is no answer to it.
        {face_fault::not_found_exists, false, "-4", ""},
        {face_fault::internal_error, false, "-5", Fip() + " HTTP 500 Bad reply"},
        {face_fault::internal_error_json, false, "LAN_EXP-1000", Fip() + " Unknown anomaly"},
        {face_fault::malformed_json, false, "-5", Fip() + " Bad reply"},
        {face_fault::close_without_answer, false, "-1", Fip() + " Connect error"},
    };
    // Faults are set on one shared simulator, so each case replaces the previous one. The log is
    // cleared per case so only that call's lines are compared.
    for (const auto& c : cases) {
        terminal.set_fault(c.fault);
        log.clear();
        QString json = "stale";
        EXPECT_EQ(driver.GetDeviceInfoAsJson(json), c.result) << int(c.fault);
        EXPECT_EQ(driver.LastErrCode(), c.code) << int(c.fault);
        EXPECT_EQ(log, c.line.isEmpty() ? QStringList() : QStringList{c.line}) << int(c.fault);
        EXPECT_TRUE(json.isEmpty()) << int(c.fault);
    }
}

// A failure leaves -5 behind, and the next success resets the code to empty and clears the person
// name. A single log line overall shows that the success logged nothing.
TEST_F(FaceDriverTest, SuccessClearsTheCodeAndThePersonName) {
    terminal.set_fault(kvsim::face_fault::internal_error);
    EXPECT_FALSE(driver.RestartDevice());
    EXPECT_EQ(driver.LastErrCode(), "-5");
    terminal.set_fault(kvsim::face_fault::none);
    driver.SetLastPersonName("Петров");
    EXPECT_TRUE(driver.RestartDevice());
    EXPECT_EQ(driver.LastErrCode(), "");
    EXPECT_EQ(driver.LastPersonName(), "");
    EXPECT_EQ(log.size(), 1);
}

// Opening and then closing a listener gives a loopback port with nothing behind it. The connection
// is refused, and the driver reports -1 with the address it was given, port included.
TEST_F(FaceDriverTest, TerminalThatIsGoneIsAConnectError) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    driver.SetDrviverIp(address);
    EXPECT_FALSE(driver.RestartDevice());
    EXPECT_EQ(driver.LastErrCode(), "-1");
    EXPECT_EQ(log, QStringList{address + " Connect error"});
}

// GetDeviceKey returns the key as a plain string. GetDeviceInfoAsJson returns the reply's data
// member as JSON text, so a string keeps its quotes.
TEST_F(FaceDriverTest, DataTextKeepsTheQuotesOfAJsonString) {
    terminal.set_canned_reply("/device/information", 200,
                              R"({"code":"LAN_SUS-0","data":"ABCD","success":true})");
    terminal.set_device_key("ABCD");
    QString key;
    ASSERT_TRUE(driver.GetDeviceKey(key));
    EXPECT_EQ(key, "ABCD");
    QString json;
    ASSERT_TRUE(driver.GetDeviceInfoAsJson(json));
    EXPECT_EQ(json, "\"ABCD\"");
}

// The data member comes back as compact JSON text: numbers as written, objects and arrays
// compacted. A reply with no data member still succeeds and gives an empty string.
TEST_F(FaceDriverTest, DataTextOfNumbersObjectsAndNothing) {
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"success":true,"data":42})", "42"},
        {R"({"success":true,"data":0.25})", "0.25"},
        {R"({"success":true,"data":{"a":[1,"x"]}})", R"({"a":[1,"x"]})"},
        {R"({"success":true,"data":[]})", "[]"},
        {R"({"success":true})", ""},
    };
    for (const auto& [body, text] : cases) {
        terminal.set_canned_reply("/device/callback", 200, body);
        QString json = "stale";
        EXPECT_TRUE(driver.GetCallBack(json));
        EXPECT_EQ(json, text) << body.toStdString();
    }
}

// The simulator answers LAN_EXP-3009 for an unknown id, and the driver treats that as success for
// a deletion. The code stays in LastErrCode, and the terminal's reply is logged as JSON after the
// address.
TEST_F(FaceDriverTest, DeletingAPersonTheTerminalDoesNotKnowSucceeds) {
    EXPECT_TRUE(driver.PersonDelete("777"));
    EXPECT_EQ(driver.LastErrCode(), "LAN_EXP-3009");
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().startsWith(Fip() + " {")) << log.front().toStdString();
    EXPECT_TRUE(log.front().contains("Person ID 777 does not exist"));
}

// One table of calls, each with the method, path and parameters it must send, in sending order. It
// fixes the encodings, for example: network setup sends 2 for a static address and 1 for DHCP, and
// repeats the gateway as DNS. An empty person id for deletions becomes -1. Door type 3 wraps the
// number as #26WG...#, and door type 4 wraps the text in a JSON object. A value such as x&y=z
// arrives at the terminal unchanged.
TEST_F(FaceDriverTest, ParameterValuesOfTheOperations) {
    const QDateTime start(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Flags are encoded differently per command. The screen saver sends showTime 1 for true but
    // mode 2 for true. Mask and attendance send 2 for true. The hardware call sends antitamper 2
    // for true, raises audio volume 0 to 1 and caps brightness 150 at 100.
    const struct {
        const char* name;
        std::function<void()> call;
        QByteArray method;
        QString path;
        // Attendance enabled with an empty config sends a built-in two-entry config, and with its
        // own config sends that config. Disabled, it sends an empty config and enable 1. A remote
        // prompt sends only its non-empty text. Record deletion takes the end time before the
        // start time, so 200 and 100 give startTime 100 and endTime 200.
        Params params;
    } cases[] = {
        {"DeviceReset", [&] { driver.DeviceReset(true); }, "POST", "/device/reset", {{"delete", "true"}}},
        {"PersonDelete all", [&] { driver.PersonDelete(""); }, "POST", "/person/delete", {{"id", "-1"}}},
        {"ScreenSaver",
         [&] { driver.DeviceScreenSaverTime(15, true, true); },
         "PUT",
         "/device/screenSaverTime",
         {{"time", "15"}, {"showTime", "1"}, {"mode", "2"}}},
        {"ScreenSaver off",
         [&] { driver.DeviceScreenSaverTime(255, false, false); },
         "PUT",
         "/device/screenSaverTime",
         {{"time", "255"}, {"showTime", "2"}, {"mode", "1"}}},
        {"Door text",
         [&] { driver.OpenDoorControl(4, "Привет \"all\""); },
         "POST",
         "/device/openDoorControl",
         {{"type", "4"}, {"content", R"({"displayModContent":"Привет \"all\""})"}}},
        {"Door Wiegand",
         [&] { driver.OpenDoorControl(3, "123456"); },
         "POST",
         "/device/openDoorControl",
         {{"type", "3"}, {"content", "#26WG123456#"}}},
        {"Door plain",
         [&] { driver.OpenDoorControl(1, "x&y=z"); },
         "POST",
         "/device/openDoorControl",
         {{"type", "1"}, {"content", "x&y=z"}}},
        {"NetInfo",
         [&] { driver.SetNetInfo(false, "10.0.0.5", "255.255.255.0", "10.0.0.1"); },
         "POST",
         "/setNetInfo",
         {{"isDHCPMod", "2"},
          {"ip", "10.0.0.5"},
          {"gateway", "10.0.0.1"},
          {"subnetMask", "255.255.255.0"},
          {"DNS", "10.0.0.1"}}},
        {"NetInfo DHCP",
         [&] { driver.SetNetInfo(true, "", "", ""); },
         "POST",
         "/setNetInfo",
         {{"isDHCPMod", "1"}, {"ip", ""}, {"gateway", ""}, {"subnetMask", ""}, {"DNS", ""}}},
        {"Mask",
         [&] { driver.SetMaskConfig(true, false); },
         "POST",
         "/setMaskConfig",
         {{"isMaskOpen", "2"}, {"isMaskForceOpen", "1"}, {"isVoiceOpen", "2"}, {"voiceContext", ""}}},
        {"Mask skip",
         [&] { driver.SetMaskConfig(false, true); },
         "POST",
         "/setMaskConfig",
         {{"isMaskOpen", "1"}, {"isMaskForceOpen", "2"}, {"isVoiceOpen", "2"}, {"voiceContext", ""}}},
        {"Upgrade",
         [&] { driver.DeviceUpgrade("fw 2.bin", "10.0.0.9", 8080); },
         "PUT",
         "/device/upgrade",
         {{"url", "http://10.0.0.9:8080/GetFw/fw 2.bin"}}},
        {"ModeIcon",
         [&] { driver.SystemModeIcon(false); },
         "PUT",
         "/device/systemModeIcon",
         {{"isShow", "false"}}},
        {"Hardware",
         [&] { driver.SetHardWareInterface(true, 0, 150); },
         "POST",
         "/device/setHardWareInterface",
         {{"config", R"({"antitamper": 2,"audioVolume": 1,"lightBrightness": 100})"}}},
        {"Hardware off",
         [&] { driver.SetHardWareInterface(false, 55, 100); },
         "POST",
         "/device/setHardWareInterface",
         {{"config", R"({"antitamper": 1,"audioVolume": 55,"lightBrightness": 100})"}}},
        {"Identify",
         [&] { driver.SetIdentifyCallBack("10.0.0.9", true, 9000); },
         "POST",
         "/setIdentifyCallBack",
         {{"callbackUrl", "http://10.0.0.9:9000/IdentifyCallBack"}, {"base64Enable", "2"}}},
        {"ImgReg removed",
         [&] { driver.SetImgRegCallBack("", false, 9000); },
         "POST",
         "/setImgRegCallBack",
         {{"url", ""}, {"base64Enable", "1"}}},
        {"HeartBeat",
         [&] { driver.SetDeviceHeartBeat("srv", 81); },
         "POST",
         "/setDeviceHeartBeat",
         {{"url", "http://srv:81/DeviceHeartBeat"}, {"Interval", "60"}}},
        {"QRCode",
         [&] { driver.SetQRCodeCallback("srv", 82); },
         "POST",
         "/device/setQRCodeCallback",
         {{"url", "http://srv:82/QRCodeCallback"}}},
        {"Event",
         [&] { driver.SetEventCallBack("srv", 83); },
         "POST",
         "/eventCallBack",
         {{"callbackUrl", "http://srv:83/EventCallBack"}}},
        {"CardReg",
         [&] { driver.SetCardRegCallBack("srv", 84); },
         "POST",
         "/setCardRegCallBack",
         {{"url", "http://srv:84/CardRegCallBack"}}},
        {"FTP",
         [&] { driver.SetFTP("user", "p&ss=1"); },
         "POST",
         "/setFTP",
         {{"username", "user"}, {"password", "p&ss=1"}}},
        {"Attendance default",
         [&] { driver.SetAttendanceStatus(true, ""); },
         "POST",
         "/device/setAttendanceStatus",
         {{"config", R"([{"id":1,"status":"Вход"},{"id":2,"status":"Выход"}])"},
          {"method", "1"},
          {"keepActive", "2"},
          {"enable", "2"}}},
        {"Attendance own",
         [&] { driver.SetAttendanceStatus(true, "[]"); },
         "POST",
         "/device/setAttendanceStatus",
         {{"config", "[]"}, {"method", "1"}, {"keepActive", "2"}, {"enable", "2"}}},
        {"Attendance off",
         [&] { driver.SetAttendanceStatus(false, "[1]"); },
         "POST",
         "/device/setAttendanceStatus",
         {{"config", ""}, {"method", "1"}, {"keepActive", "2"}, {"enable", "1"}}},
        {"Prompt",
         [&] { driver.Device_remotePrompt("Hello", ""); },
         "POST",
         "/device/remotePrompt",
         {{"text1", "Hello"}}},
        {"Prompt second",
         [&] { driver.Device_remotePrompt("", "World"); },
         "POST",
         "/device/remotePrompt",
         {{"text2", "World"}}},
        {"Delete records",
         [&] { driver.DeleteRecordsByUnixTime("", 200, 100); },
         "POST",
         "/newDeleteRecordsByUnixTime",
         {{"personId", "-1"}, {"startTime", "100"}, {"endTime", "200"}, {"model", "-1"}}},
        {"Find records",
         [&] {
             // Only the request matters here; the parsed records are discarded. The first time
             // argument is sent as endTime and the second as startTime. An invalid time becomes 0,
             // and a valid one becomes date-and-time text.
             TAnsw_FindRecords records;
             driver.FindRecords("7", QDateTime(), start, records);
         },
         "GET",
         "/newFindRecords",
         {{"personId", "7"}, {"startTime", "2026-01-02 03:04:05"}, {"endTime", "0"}, {"order", "1"}}},
        {"Face",
         [&] { driver.Face("7", "QUJD", true); },
         "POST",
         "/face",
         {{"personId", "7"}, {"faceId", ""}, {"base64", "QUJD"}, {"isEasyWay", "true"}}},
        {"Face delete",
         [&] { driver.FaceDeletePerson("7"); },
         "POST",
         "/face/deletePerson",
         {{"personId", "7"}}},
        {"Take image", [&] { driver.face_takeImg("7"); }, "POST", "/face/takeImg", {{"personId", "7"}}},
        {"Screen",
         [&] { driver.SetScreenImg("QUJD"); },
         "POST",
         "/device/setScreenImg",
         {{"imgBase64", "QUJD"}}},
        {"Logo", [&] { driver.ChangeLogo("QUJD"); }, "POST", "/changeLogo", {{"imgBase64", "QUJD"}}},
        {"Find person",
         [&] {
             // Only the request is checked; the found persons are discarded.
             TAnsw_FindPerson_ found;
             driver.PersonFind("9", found);
         },
         "GET",
         "/person/find",
         {{"id", "9"}}},
        {"Restart", [&] { driver.RestartDevice(); }, "POST", "/restartDevice", {}},
        {"Start reading", [&] { driver.StartReadCardNo(); }, "POST", "/device/startReadCardNo", {}},
        {"Stop reading", [&] { driver.StopReadCardNo(); }, "POST", "/device/stopReadCardNo", {}},
        {"Device key",
         [&] {
             QString key;
             // The device key request carries nothing but the password.
             driver.GetDeviceKey(key);
         },
         "GET",
         "/getDeviceKey",
         {}},
    };
    // Each case is judged by the simulator's last recorded request. The assertion stops the loop
    // only if no request has been recorded at all.
    for (const auto& c : cases) {
        c.call();
        ASSERT_FALSE(terminal.requests().empty()) << c.name;
        EXPECT_EQ(terminal.last_request().method, c.method) << c.name;
        EXPECT_EQ(terminal.last_request().path, c.path) << c.name;
        EXPECT_EQ(SentParams(), c.params) << c.name;
    }
}

// Seconds taken before and after the call bound the stamp. The stamp must end in 000, so the
// driver sends whole seconds scaled to milliseconds, e.g. 12 s sent as "12000".
TEST_F(FaceDriverTest, TimeIsSentAsUnixMilliseconds) {
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(driver.SetTime());
    const QString stamp = terminal.last_request().param("timestamp");
    ASSERT_TRUE(stamp.endsWith("000"));
    const qint64 seconds = stamp.chopped(3).toLongLong();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, QDateTime::currentSecsSinceEpoch());
}

// Only whole hours are shown: minutes are divided toward zero. So 330 gives GMT+5, both 59 and -30
// give plain GMT, and a zero offset has no sign.
TEST(FaceTimeZone, TextOfTheOffset) {
    const std::pair<int, const char*> cases[] = {{180, "GMT+3"},  {-300, "GMT-5"}, {0, "GMT"},
                                                 {330, "GMT+5"},  {-30, "GMT"},    {59, "GMT"},
                                                 {600, "GMT+10"}, {-720, "GMT-12"}};
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(FaceTimeZoneText(minutes), QString::fromLatin1(text)) << minutes;
}

// The expected text is computed independently from SystemStandardUtcOffsetMinutes through the same
// formatter, so this checks only that the driver sends it as timeZone.
TEST_F(FaceDriverTest, TimeZoneOfTheSystemIsSent) {
    ASSERT_TRUE(driver.DeviceSetTimeZone());
    EXPECT_EQ(SentParams(), (Params{{"timeZone", FaceTimeZoneText(SystemStandardUtcOffsetMinutes())}}));
}

// All 29 members go as separate parameters in a fixed order. The two changed members appear at
// their positions, 0 and 16, and untouched ones keep their defaults, such as isRecognitionOpen 2
// and the {temperature} placeholder.
TEST_F(FaceDriverTest, TemperatureConfigGoesMemberByMember) {
    driver.TempConfig().ErrorTemperature = "38.0";
    driver.TempConfig().OverlapValue = 3;
    ASSERT_TRUE(driver.SetTemperatureConfig());
    const Params sent = SentParams();
    ASSERT_EQ(sent.size(), 29u);
    EXPECT_EQ(sent[0], (std::pair<QString, QString>("errorTemperature", "38.0")));
    EXPECT_EQ(sent[5], (std::pair<QString, QString>("isRecognitionOpen", "2")));
    EXPECT_EQ(sent[13], (std::pair<QString, QString>("normalDisplayContext", "{temperature}")));
    EXPECT_EQ(sent[16], (std::pair<QString, QString>("overlapValue", "3")));
    EXPECT_EQ(sent[28], (std::pair<QString, QString>("wgSwitchOnTempFail", "2")));
}

// Some commands use their own connect and read time-outs for one exchange. Network setup connects
// within 500 ms, starting card reading allows 4000 ms for the reply, and the others shown use 1000
// ms to connect. Afterwards, RequestTimeouts is back to 3000 ms for both. RestartDevice shows the
// plain defaults.
TEST_F(FaceDriverTest, SpecialTimeOutsLastOnlyForTheirCommand) {
    const struct {
        const char* name;
        std::function<bool()> call;
        THttpTimeouts during;
    } cases[] = {
        {"SetNetInfo", [&] { return driver.SetNetInfo(true, "", "", ""); }, {500, DriverTimeoutMs}},
        {"StartReadCardNo", [&] { return driver.StartReadCardNo(); }, {1000, 4000}},
        {"StopReadCardNo", [&] { return driver.StopReadCardNo(); }, {1000, DriverTimeoutMs}},
        {"SendData",
         [&] {
             QByteArray frame("\x01\x02", 2);
             return driver.SendData(frame);
         },
         {1000, DriverTimeoutMs}},
        {"RestartDevice", [&] { return driver.RestartDevice(); }, {DriverTimeoutMs, DriverTimeoutMs}},
    };
    // The simulator echoes every raw frame, so SendData succeeds.
    terminal.set_send_data_handler([](const std::vector<std::uint8_t>& request) { return request; });
    for (const auto& c : cases) {
        EXPECT_TRUE(c.call()) << c.name;
        EXPECT_EQ(driver.LastExchangeTimeouts().ConnectMs, c.during.ConnectMs) << c.name;
        EXPECT_EQ(driver.LastExchangeTimeouts().ReadMs, c.during.ReadMs) << c.name;
        EXPECT_EQ(driver.RequestTimeouts().ConnectMs, DriverTimeoutMs) << c.name;
        EXPECT_EQ(driver.RequestTimeouts().ReadMs, DriverTimeoutMs) << c.name;
    }
    // Failed commands restore them as well.
    terminal.set_fault(kvsim::face_fault::close_without_answer);
    // Starting card reading fails against a closed connection, yet the defaults are back
    // afterwards.
    EXPECT_FALSE(driver.StartReadCardNo());
    EXPECT_EQ(driver.RequestTimeouts().ReadMs, DriverTimeoutMs);
    EXPECT_EQ(driver.RequestTimeouts().ConnectMs, DriverTimeoutMs);
}

// The default here is 300 ms and the simulator delays every reply by 800 ms. Starting card reading
// succeeds only because of its longer read time-out. The next ordinary request times out as -1, so
// the longer time-out did not carry over.
TEST(FaceDriverTimeOuts, CardReadingWaitsLongerAndTheNextCommandDoesNot) {
    kvsim::face_terminal terminal;
    ASSERT_TRUE(terminal.listen());
    TKvFaceDriver driver(300);
    driver.SetDrviverIp(terminal.address());
    terminal.set_delay_ms(800);

    EXPECT_TRUE(driver.StartReadCardNo());
    EXPECT_TRUE(terminal.reading_cards());
    QString json;
    EXPECT_FALSE(driver.GetDeviceInfoAsJson(json));
    EXPECT_EQ(driver.LastErrCode(), "-1");
}

// An empty frame is refused without a request. Otherwise the bytes reach the reader unchanged,
// zero bytes included, and the caller's frame is overwritten with the reply.
TEST_F(FaceDriverTest, SendDataPassesFramesToTheReader) {
    std::vector<std::vector<std::uint8_t>> frames;
    terminal.set_send_data_handler([&](const std::vector<std::uint8_t>& request) {
        frames.push_back(request);
        return std::vector<std::uint8_t>{0x00, 0xA5, 0xFF, 0x2B};
    });
    QByteArray empty;
    EXPECT_FALSE(driver.SendData(empty));
    EXPECT_TRUE(terminal.requests().empty());

    QByteArray frame("\x0F\x00\xFE\x2B", 4);
    ASSERT_TRUE(driver.SendData(frame));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<std::uint8_t>{0x0F, 0x00, 0xFE, 0x2B}));
    EXPECT_EQ(frame, QByteArray("\x00\xA5\xFF\x2B", 4));
}

// An empty reader reply still counts as success and leaves the frame empty.
TEST_F(FaceDriverTest, SilentReaderGivesAnEmptyReply) {
    terminal.set_send_data_handler(
        [](const std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>{}; });
    QByteArray frame("\x01", 1);
    ASSERT_TRUE(driver.SendData(frame));
    EXPECT_TRUE(frame.isEmpty());
}

// Creation writes the id the terminal assigns, and defaults such as FacePermission 2, into the
// caller's object. A second create with that id fails with LAN_EXP-3005. Device info then reports
// one person and no faces, and its text form joins ip, version and both counts.
TEST_F(FaceDriverTest, PersonsAreCreatedFoundAndCounted) {
    TAnsw_Person person;
    person.Name = "Анна Смирнова";
    ASSERT_TRUE(driver.PersonCreate(person));
    EXPECT_EQ(person.Id, "P1"); // overwritten from the terminal's answer
    EXPECT_EQ(person.Name, "Анна Смирнова");
    EXPECT_EQ(person.FacePermission, 2);

    TAnsw_FindPerson_ found;
    ASSERT_TRUE(driver.PersonFind("P1", found));
    ASSERT_EQ(found.Items.size(), 1u);
    EXPECT_EQ(found.Items[0].Name, "Анна Смирнова");
    EXPECT_GT(found.Items[0].CreateTime, 0);

    EXPECT_FALSE(driver.PersonCreate(person));
    EXPECT_EQ(driver.LastErrCode(), "LAN_EXP-3005");

    TDriverInfo info;
    ASSERT_TRUE(driver.GetDeviceInfo(info));
    EXPECT_EQ(info.ip, "127.0.0.1");
    EXPECT_EQ(info.personCount, "1");
    EXPECT_EQ(info.faceCount, "0");
    EXPECT_EQ(info.version, "GD-V2.3.4");
    EXPECT_EQ(info.deviceKey, "84E0F4200C15E2E3");
    EXPECT_TRUE(info.info.startsWith("Обновлено "));

    QString text;
    ASSERT_TRUE(driver.GetDeviceInfo(text));
    EXPECT_EQ(text, "ip=127.0.0.1 GD-V2.3.4 personCount=1 faceCount=0");
}

// Reading fills Config from the terminal, and members the terminal omits keep their defaults.
// SetConfig sends the whole Config as its JSON text. The overload that returns JSON also updates
// Config. ConfigClear returns members to their defaults, such as RecRank 1.
TEST_F(FaceDriverTest, ConfigurationIsReadAndWritten) {
    terminal.config().insert("identifyScores", 95);
    ASSERT_TRUE(driver.GetDeviceConfig());
    EXPECT_EQ(driver.Config().IdentifyScores, 95);
    EXPECT_EQ(driver.Config().ApplicationName, "Kelvanto"); // not sent by the terminal

    driver.Config().Slogan = "Добро пожаловать";
    ASSERT_TRUE(driver.SetConfig());
    EXPECT_EQ(terminal.config().value("slogan").toString(), "Добро пожаловать");
    EXPECT_EQ(terminal.last_request().param("config"), driver.Config().ToJsonText());

    terminal.config().insert("recRank", 3);
    QString json;
    ASSERT_TRUE(driver.GetDeviceConfig(json));
    EXPECT_TRUE(json.contains(R"("recRank":3)"));
    EXPECT_EQ(driver.Config().RecRank, 3);

    driver.ConfigClear();
    EXPECT_EQ(driver.Config().RecRank, 1);
}

// Empty bytes and missing files fail before any request. Before SetCheckPhoto, the file's bytes go
// unchanged. After it, the longer side is brought to 1400 with the aspect kept: 2000×1000 arrives
// as 1400×700 and 900×1800 as 700×1400. A fourth photo for one person hits the simulator's
// three-photo limit, LAN_EXP-4012. Screen and logo images still go unscaled.
TEST_F(FaceDriverTest, PhotosFromFilesAndBytes) {
    terminal.persons().insert("7", QJsonObject{{"id", "7"}});
    QTemporaryDir dir;
    const QString file = dir.filePath("face.jpg");
    const QByteArray big = Jpeg(2000, 1000);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(big);
    }

    EXPECT_FALSE(driver.FaceFromBytes("7", {}));
    EXPECT_FALSE(driver.FaceFromFile("7", dir.filePath("missing.jpg"), false));
    EXPECT_FALSE(driver.SetScreenImgFromFile(dir.filePath("missing.jpg")));
    EXPECT_FALSE(driver.ChangeLogoFromFile(dir.filePath("missing.jpg")));
    EXPECT_TRUE(terminal.requests().empty());

    ASSERT_TRUE(driver.FaceFromFile("7", file, true));
    EXPECT_EQ(terminal.last_request().param("base64"), QString::fromLatin1(big.toBase64()));

    driver.SetCheckPhoto(true);
    ASSERT_TRUE(driver.FaceFromFile("7", file, false));
    EXPECT_EQ(SizeOfBase64Image(terminal.last_request().param("base64")), QSize(1400, 700));
    ASSERT_TRUE(driver.FaceFromBytes("7", Jpeg(900, 1800)));
    EXPECT_EQ(SizeOfBase64Image(terminal.last_request().param("base64")), QSize(700, 1400));
    EXPECT_EQ(terminal.faces().value("7").size(), 3);

    EXPECT_FALSE(driver.FaceFromBytes("7", Jpeg(10, 10)));
    EXPECT_EQ(driver.LastErrCode(), "LAN_EXP-4012");

    ASSERT_TRUE(driver.SetScreenImgFromFile(file));
    EXPECT_EQ(terminal.last_request().param("imgBase64"), QString::fromLatin1(big.toBase64()));
    ASSERT_TRUE(driver.ChangeLogoFromFile(file));
    EXPECT_EQ(terminal.last_request().path, "/changeLogo");
}

// Similarity arrives as a number or as text with a comma or a dot. It is reported as a percent
// rounded to the nearest integer: 0.8734 gives 87, "0.996" gives 100 and "0,5" gives 50.
TEST_F(FaceDriverTest, PhotoComparisonInPercent) {
    const std::pair<QJsonValue, qint64> cases[] = {
        {0.8734, 87}, {QJsonValue("0,5"), 50}, {QJsonValue("0.996"), 100}, {1, 100}, {0, 0}};
    for (const auto& [value, percent] : cases) {
        terminal.set_similarity(value);
        qint64 similarity = -1;
        EXPECT_TRUE(driver.PhotoComparison("QUJD", "REVG", similarity));
        EXPECT_EQ(similarity, percent);
    }
    // Checked once after the loop: the last request carries both images, in order.
    EXPECT_EQ(SentParams(), (Params{{"img1", "QUJD"}, {"img2", "REVG"}}));

    qint64 similarity = -1;
    // Non-numeric text, a huge magnitude, NaN and infinity all fail, and each sets similarity to 0
    // rather than leaving -1. Missing files do the same.
    for (const char* unusable : {"n/a", "1e30", "-1e300", "nan", "inf"}) {
        terminal.set_similarity(QJsonValue(unusable));
        similarity = -1;
        EXPECT_FALSE(driver.PhotoComparison("QUJD", "REVG", similarity)) << unusable;
        EXPECT_EQ(similarity, 0) << unusable;
    }

    similarity = -1;
    EXPECT_FALSE(driver.PhotoComparisonFromFile("/nonexistent/a.jpg", "/nonexistent/b.jpg", similarity));
    EXPECT_EQ(similarity, 0);
}

// LogProcess reads the records and then deletes everything from 0 up to the latest time it read,
// 3000 here, returning the count. With no records it sends only the search and returns 0. With a
// failed login it returns -1.
TEST_F(FaceDriverTest, LogProcessReadsAndDeletesTheRecords) {
    for (qint64 time : {1000, 2000, 3000})
        terminal.records().append(
            QJsonObject{{"id", QString::number(time)}, {"personId", "7"}, {"time", time}});
    TAnsw_FindRecords records;
    EXPECT_EQ(driver.LogProcess(records), 3);
    ASSERT_EQ(records.Records.size(), 3u);
    EXPECT_EQ(records.Records[2].Time, 3000);
    EXPECT_EQ(terminal.last_request().path, "/newDeleteRecordsByUnixTime");
    EXPECT_EQ(SentParams(),
              (Params{{"personId", "-1"}, {"startTime", "0"}, {"endTime", "3000"}, {"model", "-1"}}));
    EXPECT_TRUE(terminal.records().isEmpty());

    terminal.clear_requests();
    EXPECT_EQ(driver.LogProcess(records), 0);
    EXPECT_EQ(terminal.requests().size(), 1u);

    terminal.set_password("changed");
    EXPECT_EQ(driver.LogProcess(records), -1);
}

// A failed deletion makes the whole pass return -1 even though records were read, and the records
// stay on the terminal.
TEST_F(FaceDriverTest, LogProcessReportsAFailedDeletion) {
    terminal.records().append(QJsonObject{{"id", "1"}, {"personId", "7"}, {"time", 1000}});
    terminal.set_fault(kvsim::face_fault::internal_error, "/newDeleteRecordsByUnixTime");
    TAnsw_FindRecords records;
    EXPECT_EQ(driver.LogProcess(records), -1);
    EXPECT_EQ(terminal.records().size(), 1);
}

// The result is pageInfo's total of 10, not the two records on the page. Deletion reaches up to
// the last time on that page, 200.
TEST_F(FaceDriverTest, LogProcessWithAPageShorterThanTheTotal) {
    terminal.set_canned_reply(
        "/newFindRecords", 200,
        R"({"success":true,"data":{"pageInfo":{"total":10,"length":2},"records":[{"time":100},{"time":200}]}})");
    TAnsw_FindRecords records;
    EXPECT_EQ(driver.LogProcess(records), 10);
    EXPECT_EQ(terminal.last_request().param("endTime"), "200");
}

// After a successful change, the driver stores the new password and uses it for later requests.
// The terminal refuses a password containing a space with LAN_EXP-2004, and the stored password
// stays as it was.
TEST_F(FaceDriverTest, NewPasswordIsUsedFromThenOn) {
    ASSERT_TRUE(driver.SetPassWord("5551234"));
    EXPECT_EQ(terminal.password(), "5551234");
    EXPECT_EQ(driver.DrviverPass(), "5551234");
    EXPECT_TRUE(driver.RestartDevice());

    EXPECT_FALSE(driver.SetPassWord("with blank"));
    EXPECT_EQ(driver.LastErrCode(), "LAN_EXP-2004");
    EXPECT_EQ(driver.DrviverPass(), "5551234");
}

// Without settings, the driver starts with 40617395. TFaceDriverSettings::DefaultPass replaces
// that default.
TEST_F(FaceDriverTest, DefaultPasswordComesFromTheSettings) {
    EXPECT_EQ(driver.DrviverPass(), "40617395");
    TFaceDriverSettings settings;
    settings.DefaultPass = "1111";
    TKvFaceDriver other(DriverTimeoutMs, settings);
    EXPECT_EQ(other.DrviverPass(), "1111");
}

TEST_F(FaceDriverTest, CallBacksAreListed) {
    ASSERT_TRUE(driver.SetEventCallBack("10.1.1.1", 7000));
    QString json;
    ASSERT_TRUE(driver.GetCallBack(json));
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).object().value("callbackUrl").toString(),
              "http://10.1.1.1:7000/EventCallBack");
}
