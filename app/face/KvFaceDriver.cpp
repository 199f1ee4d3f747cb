/*
 * Drives a face terminal over HTTP with form-encoded requests. Each public method turns its
 * arguments into "name=value" lines and passes them with a command number to DoCommand. DoCommand
 * takes the path, verb, timeouts and reply rules from the command table, sends through FHttp,
 * checks the {success, code, data} envelope and returns "data" as JSON text. Every failure sets
 * FLastErrCode and FLastErrDetail, logs through DoLog and calls CommandFailed. FPass goes with
 * every request and is replaced only after a successful password change. GetIpFromServerKv asks a
 * separate network service for terminal addresses instead of a terminal.
 */
#include "KvFaceDriver.h"

#include "FaceCommandTable.h"
#include "FaceErrorTable.h"
#include "FaceTimeZone.h"
#include "ImgFunctionLib.h"
#include "LNetworkServiceClient.h"

#include <QFile>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr char DefaultTerminalPort[] = ":8090";
// The driver's code for a reply that came but cannot be used.
constexpr char BadReplyCode[] = "-5";
// SetHardWareInterface clamps volume and brightness into 1..HardwareLevelMax, so 0 is sent as 1
// and 250 as 100.
constexpr int HardwareLevelMax = 100;

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The terminal's switches take 1 for off and 2 for on.
QString OneTwo(bool two) {
    return two ? QStringLiteral("2") : QStringLiteral("1");
}

// FormEncoded later splits each line at its first '=', so the value itself may contain '='
// characters.
QString Param(const QString& name, const QString& value) {
    return name + QLatin1Char('=') + value;
}

// An empty id is sent as "-1"; any other id is sent unchanged.
QString IdOrAll(const QString& id) {
    return id.isEmpty() ? QStringLiteral("-1") : id;
}

// The password is always the first pair. Each line is split at its first '=' and both parts are
// percent-encoded, so "a=b=c" becomes "a=b%3Dc" and an '&' in a value cannot start a new pair. A
// line without '=' is sent as a name with an empty value. With null params only the password pair
// is sent.
QByteArray FormEncoded(const QString& pass, const QStringList* params) {
    QByteArray encoded = "pass=" + QUrl::toPercentEncoding(pass);
    if (params == nullptr)
        return encoded;
    for (const QString& line : *params) {
        const qsizetype split = line.indexOf(QLatin1Char('='));
        const QString name = split < 0 ? line : line.left(split);
        const QString value = split < 0 ? QString() : line.mid(split + 1);
        encoded += '&' + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

// Post, and any value the switch does not name, map to POST.
QByteArray Verb(TFaceHttpMethod method) {
    switch (method) {
    case TFaceHttpMethod::Get:
        return QByteArrayLiteral("GET");
    case TFaceHttpMethod::Put:
        return QByteArrayLiteral("PUT");
    case TFaceHttpMethod::Post:
        break;
    }
    return QByteArrayLiteral("POST");
}

// JSON text of a reply's "data" member: a string keeps its quotes.
QString JsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return JsonQuote(value.toString());
    case QJsonValue::Double: {
        // toInteger returns the given default unless the double holds an exact integer, so 42.0
        // prints as "42". Other numbers use 17 significant digits, so 0.1 prints in a form that
        // reads back as the same double.
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min())
            return QString::number(whole);
        return QString::number(value.toDouble(), 'g', 17);
    }
    case QJsonValue::Bool:
        return Bool(value.toBool());
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and Undefined both become the literal null.
    return QStringLiteral("null");
}

// Removes only one surrounding pair of quotes and none of JsonQuote's escapes, so "\"0.93\""
// becomes 0.93. A lone quote character is returned as it is.
QString WithoutQuotes(QString text) {
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// A missing or unreadable file returns false and leaves bytes untouched. An existing empty file
// returns true with empty bytes.
bool ReadWholeFile(const QString& fileName, QByteArray& bytes) {
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

QString Base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// An invalid time is sent as "0"; a valid one is first converted to local time. LogProcess passes
// default times, so both bounds go out as "0".
QString RecordTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("0");
}

} // namespace

// The connect and read timeouts both start at timeoutMs. The password starts as the settings'
// default.
TKvFaceDriver::TKvFaceDriver(int timeoutMs, TFaceDriverSettings settings)
    : FSettings(std::move(settings)), FPass(FSettings.DefaultPass), FTimeouts{timeoutMs, timeoutMs} {}

TKvFaceDriver::~TKvFaceDriver() = default;

void TKvFaceDriver::SetCancelProc(TCancelProc v) {
    FCancelProc = std::move(v);
    // The HTTP layer gets a cancel check only while a procedure is set; setting an empty one
    // passes nullptr.
    FHttp.SetCancel(FCancelProc ? std::function<bool()>([this] { return Cancelled(); }) : nullptr);
}

QString TKvFaceDriver::DrviverIp() const {
    const qsizetype colon = FIp.indexOf(QLatin1Char(':'));
    return colon < 0 ? FIp : FIp.left(colon);
}

void TKvFaceDriver::SetDrviverIp(const QString& value) {
    FIp = value.contains(QLatin1Char(':')) ? value : value + QLatin1String(DefaultTerminalPort);
}

void TKvFaceDriver::ConfigClear() {
    FConfig = TAnsw_DeviceConfig();
}

void TKvFaceDriver::TempConfigClear() {
    FTempConfig = TAnsw_TempConfig();
}

void TKvFaceDriver::GetErrStr(const QString& code, QString& text) {
    text = FaceErrorText(code);
}

// The person name is cleared even when no log handler is set, so a name never reaches a later
// message.
void TKvFaceDriver::DoLog(const QString& text) {
    if (FOnLog) {
        QString line = text + QLatin1Char(' ') + FaceErrorText(FLastErrCode);
        if (!FLastPersonName.isEmpty())
            line += QStringLiteral(" [ ") + FLastPersonName + QStringLiteral(" ]");
        FOnLog(TFdObj::FdFaceDriver, line);
    }
    FLastPersonName.clear();
}

// DoCommand calls this with empty values before each send, so a successful command leaves no
// earlier error behind.
void TKvFaceDriver::SetFailure(const QString& code, const QString& detail) {
    FLastErrCode = code;
    FLastErrDetail = detail;
}

// Used when the envelope passed its checks but "data" cannot be used. It logs, calls CommandFailed
// and returns false, so callers can return its result directly.
bool TKvFaceDriver::BadReply(const QString& detail) {
    SetFailure(QLatin1String(BadReplyCode), detail);
    DoLog(FIp);
    CommandFailed();
    return false;
}

// The envelope's "success" and, on failure, its "code" must be what the terminal's interface gives;
// anything else leaves the outcome unknown. Empty when the envelope is usable.
QString TKvFaceDriver::EnvelopeProblem(const QJsonObject& envelope) {
    // Names match without regard to case, so "Success" also counts. {"success":"true"} fails
    // because the value is a string, and {"success":false} with no code or an empty code also
    // fails.
    const QHash<QString, QJsonValue> members = JsonMembersByLowerName(envelope);
    const QJsonValue success = members.value(QStringLiteral("success"));
    if (!success.isBool())
        return QStringLiteral("reply member \"success\" is missing or not true/false");
    const QJsonValue code = members.value(QStringLiteral("code"));
    if (!success.toBool() && (!code.isString() || code.toString().isEmpty()))
        return QStringLiteral("failure reply without a code");
    return {};
}

// Checks "data" against the command's reply rule, looking the name up with exact case. Required
// accepts any value, null included, but not absence. String needs a string. Optional accepts
// anything.
QString TKvFaceDriver::ReplyDataProblem(const TFaceCommand& entry, const QJsonObject& envelope) {
    const QJsonValue data = envelope.value(QLatin1String("data"));
    switch (entry.Data) {
    case TFaceReplyData::Required:
        if (data.isUndefined())
            return QStringLiteral("reply without \"data\"");
        break;
    case TFaceReplyData::String:
        if (!data.isString())
            return QStringLiteral("reply member \"data\" is missing or not a string");
        break;
    case TFaceReplyData::Optional:
        break;
    }
    return {};
}

bool TKvFaceDriver::DoCommand(int command, const QStringList* params, QString& data) {
    // Cleared first so that every failing path returns empty data.
    data.clear();
    const TFaceCommand* entry = FindFaceCommand(command);
    if (entry == nullptr) {
        // "-3" marks a command number that has no table entry; no request is sent.
        SetFailure(QStringLiteral("-3"), QStringLiteral("unknown command number %1").arg(command));
        DoLog(FIp);
        CommandFailed();
        return false;
    }
    const QString baseUrl = QStringLiteral("http://") + FIp + QLatin1String(entry->Path);
    // A per-command timeout replaces the current one for this send only, and the old value is
    // restored after the reply. For example, ReadMs 5000 with an entry ReadMs of 60000 sends with
    // 60000 and then goes back to 5000.
    if (entry->ConnectMs > 0) {
        FRESTRequestTimeoutTemp = FTimeouts.ConnectMs;
        FTimeouts.ConnectMs = entry->ConnectMs;
    }
    if (entry->ReadMs > 0) {
        FRespTimeoutTemp = FTimeouts.ReadMs;
        FTimeouts.ReadMs = entry->ReadMs;
    }

    const QByteArray encoded = FormEncoded(FPass, params);
    QNetworkRequest request;
    QByteArray body;
    // For GET the already-encoded form, password included, goes into the query string, which is
    // why fromEncoded is used. Other verbs send the same bytes as a form body.
    if (entry->Method == TFaceHttpMethod::Get) {
        request.setUrl(QUrl::fromEncoded(baseUrl.toUtf8() + '?' + encoded));
    } else {
        request.setUrl(QUrl(baseUrl));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        body = encoded;
    }

    SetFailure({}, {});
    const THttpReply reply = FHttp.Send(request, Verb(entry->Method), body, FTimeouts);
    const QString replyText = QString::fromUtf8(reply.Body);
    bool result = false;
    // TooLarge is checked before the status. Status 0 means no HTTP reply arrived, which is
    // recorded as "-1".
    if (reply.Failure == THttpFailure::TooLarge) {
        SetFailure(QLatin1String(BadReplyCode), reply.Error);
        DoLog(FIp);
    } else if (reply.Status == 0) {
        SetFailure(QStringLiteral("-1"), reply.Error);
        DoLog(FIp);
    } else if (reply.Status == 404) {
        // A 404 counts as success only for a command flagged MissingIsSuccess whose body says
        // "does not exist". The code is still "-4", with empty detail, and nothing is logged.
        result = entry->MissingIsSuccess && replyText.contains(QLatin1String("does not exist"));
        SetFailure(QStringLiteral("-4"), result ? QString() : QStringLiteral("HTTP 404"));
    } else if (reply.Status == 502 || reply.Status == 401) {
        // 502 and 401 are logged with the full URL.
        SetFailure(QStringLiteral("-4"), QStringLiteral("HTTP %1").arg(reply.Status));
        DoLog(FIp + QStringLiteral(" HTTP %1 ").arg(reply.Status) + baseUrl +
              QStringLiteral(" не существует"));
    } else {
        // Every other status, 200 and 500 included, is parsed as an envelope; 500 is only shown in
        // the log.
        const QString shownStatus = reply.Status == 500 ? QStringLiteral(" HTTP 500") : QString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.Body, &error);
        const QJsonObject envelope = doc.object();
        QString problem;
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            problem = QStringLiteral("HTTP %1 reply is not a JSON object").arg(reply.Status);
        else
            problem = EnvelopeProblem(envelope);
        TAnsw_root root;
        // Read even when the body is not an object. Its result decides nothing unless the envelope
        // checks found no problem.
        ReadJsonFields(root, envelope);
        // Only a successful envelope has its "data" checked against the command's rule.
        if (problem.isEmpty() && root.Success)
            problem = ReplyDataProblem(*entry, envelope);
        if (!problem.isEmpty()) {
            SetFailure(QLatin1String(BadReplyCode), problem);
            DoLog(FIp + shownStatus);
        } else if (root.Success) {
            result = true;
            FLastPersonName.clear();
            // An absent "data" leaves data empty; a present one is returned as JSON text, with a
            // string keeping its quotes.
            if (envelope.contains(QLatin1String("data")))
                data = JsonText(envelope.value(QLatin1String("data")));
        } else if (entry->MissingIsSuccess && replyText.contains(QLatin1String("does not exist"))) {
            result = true;
            FLastErrCode = root.Code;
            QString shown = replyText;
            if (!FPass.isEmpty())
                shown.replace(FPass, QStringLiteral("***"));
            DoLog(FIp + QLatin1Char(' ') + shown);
        } else {
            // In any other failure the terminal's own code is kept, and the detail adds its text,
            // e.g. code X gives detail "X " followed by the table text for X.
            SetFailure(root.Code, root.Code + QLatin1Char(' ') + FaceErrorText(root.Code));
            DoLog(FIp);
        }
    }

    // The saved values are put back, and their holders are zeroed so a later command without
    // overrides keeps the base timeouts.
    if (FRESTRequestTimeoutTemp > 0) {
        FTimeouts.ConnectMs = FRESTRequestTimeoutTemp;
        FRESTRequestTimeoutTemp = 0;
    }
    if (FRespTimeoutTemp > 0) {
        FTimeouts.ReadMs = FRespTimeoutTemp;
        FRespTimeoutTemp = 0;
    }
    if (!result)
        CommandFailed();
    return result;
}

bool TKvFaceDriver::Command(int command, const QStringList& params) {
    QString data;
    return DoCommand(command, &params, data);
}

bool TKvFaceDriver::GetDeviceInfo(TDriverInfo& info) {
    QString data;
    if (!DoCommand(FcDeviceInformation, nullptr, data))
        return false;
    TAnsw_DeviceInfo reply;
    // Data that is not an object, such as null or a quoted string, is a bad reply even though the
    // envelope succeeded.
    if (!reply.FromJsonText(data))
        return BadReply(QStringLiteral("reply member \"data\" is not an object"));
    info.ip = DrviverIp();
    info.faceCount = QString::number(reply.FaceCount);
    info.personCount = QString::number(reply.PersonCount);
    info.version = reply.Version;
    info.deviceKey = reply.DeviceKey;
    info.info = QStringLiteral("Обновлено ") +
                QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return true;
}

bool TKvFaceDriver::GetDeviceInfo(QString& text) {
    TDriverInfo info;
    if (!GetDeviceInfo(info))
        return false;
    text = QStringLiteral("ip=") + info.ip + QLatin1Char(' ') + info.version +
           QStringLiteral(" personCount=") + info.personCount + QStringLiteral(" faceCount=") +
           info.faceCount;
    return true;
}

bool TKvFaceDriver::GetDeviceInfoAsJson(QString& json) {
    // Returns the raw "data" text without parsing it.
    return DoCommand(FcDeviceInformation, nullptr, json);
}

bool TKvFaceDriver::RestartDevice() {
    return Command(FcRestartDevice, {});
}

bool TKvFaceDriver::DeviceReset(bool FullReset) {
    return Command(FcDeviceReset, {Param(QStringLiteral("delete"), Bool(FullReset))});
}

bool TKvFaceDriver::SystemModeIcon(bool isShow) {
    return Command(FcSystemModeIcon, {Param(QStringLiteral("isShow"), Bool(isShow))});
}

bool TKvFaceDriver::PersonDelete(const QString& Id) {
    return Command(FcPersonDelete, {Param(QStringLiteral("id"), IdOrAll(Id))});
}

bool TKvFaceDriver::SetTime() {
    // Seconds with "000" appended give milliseconds, e.g. 5 seconds becomes "5000".
    return Command(FcSetTime,
                   {Param(QStringLiteral("timestamp"),
                          QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral("000"))});
}

bool TKvFaceDriver::DeviceSetTimeZone() {
    return Command(FcSetTimeZone,
                   {Param(QStringLiteral("timeZone"), FaceTimeZoneText(SystemStandardUtcOffsetMinutes()))});
}

bool TKvFaceDriver::DeviceScreenSaverTime(quint8 TimeInMin, bool showTime, bool BlackScreen) {
    // showTime true sends "1", the opposite of OneTwo's mapping, while BlackScreen true sends "2".
    return Command(FcScreenSaverTime, {Param(QStringLiteral("time"), QString::number(TimeInMin)),
                                       Param(QStringLiteral("showTime"), showTime ? "1" : "2"),
                                       Param(QStringLiteral("mode"), BlackScreen ? "2" : "1")});
}

bool TKvFaceDriver::OpenDoorControl(quint8 type, const QString& text) {
    // Type 4 wraps the text in a JSON object and type 3 wraps it as "#26WG" text "#", e.g. "123"
    // becomes "#26WG123#". Every other type sends the text as it is.
    QString content = text;
    if (type == 4)
        content = QStringLiteral("{\"displayModContent\":") + JsonQuote(text) + QLatin1Char('}');
    else if (type == 3)
        content = QStringLiteral("#26WG") + text + QLatin1Char('#');
    return Command(FcOpenDoorControl, {Param(QStringLiteral("type"), QString::number(type)),
                                       Param(QStringLiteral("content"), content)});
}

bool TKvFaceDriver::SetNetInfo(bool isDHCPMod, const QString& ip, const QString& subnetMask,
                               const QString& gateway) {
    // DHCP true sends "1". The gateway address is also sent as the DNS value.
    return Command(FcSetNetInfo,
                   {Param(QStringLiteral("isDHCPMod"), isDHCPMod ? "1" : "2"),
                    Param(QStringLiteral("ip"), ip), Param(QStringLiteral("gateway"), gateway),
                    Param(QStringLiteral("subnetMask"), subnetMask), Param(QStringLiteral("DNS"), gateway)});
}

bool TKvFaceDriver::PersonCreate(TAnsw_Person& person) {
    // The person is serialised through its field table in declaration order.
    const QStringList params{Param(QStringLiteral("person"), person.ToJsonText())};
    QString data;
    if (!DoCommand(FcPersonCreate, &params, data))
        return false;
    // Non-empty reply data is read back into the same person; members missing from the reply keep
    // their values. Data that is not an object leaves the person unchanged, and true is still
    // returned.
    if (!data.isEmpty())
        person.FromJsonText(data);
    return true;
}

bool TKvFaceDriver::PersonFind(const QString& Id, TAnsw_FindPerson_& found) {
    const QStringList params{Param(QStringLiteral("id"), Id)};
    QString data;
    if (!DoCommand(FcPersonFind, &params, data))
        return false;
    // Reset first so that members missing from the reply are defaults, not values from an earlier
    // search. Unparsable data still returns true with an empty result.
    found = TAnsw_FindPerson_();
    found.FromJsonText(data);
    return true;
}

bool TKvFaceDriver::Face(const QString& PersonId, const QString& base64, bool isEasyWay) {
    return Command(FcFace, {Param(QStringLiteral("personId"), PersonId), Param(QStringLiteral("faceId"), {}),
                            Param(QStringLiteral("base64"), base64),
                            Param(QStringLiteral("isEasyWay"), Bool(isEasyWay))});
}

bool TKvFaceDriver::FaceFromBytes(const QString& PersonId, const QByteArray& image) {
    // An empty image returns false without a request and without setting an error code.
    if (image.isEmpty())
        return false;
    // Works on a copy, so the caller's bytes stay as they are.
    QByteArray photo = image;
    if (FCheckPhoto)
        CheckPhotoSize(photo);
    return Face(PersonId, Base64(photo), false);
}

bool TKvFaceDriver::FaceFromFile(const QString& PersonId, const QString& fileName, bool isEasyWay) {
    QByteArray photo;
    if (!ReadWholeFile(fileName, photo))
        return false;
    if (FCheckPhoto)
        CheckPhotoSize(photo);
    return Face(PersonId, Base64(photo), isEasyWay);
}

bool TKvFaceDriver::FaceDeletePerson(const QString& PersonId) {
    return Command(FcFaceDeletePerson, {Param(QStringLiteral("personId"), PersonId)});
}

bool TKvFaceDriver::face_takeImg(const QString& PersonId) {
    return Command(FcFaceTakeImg, {Param(QStringLiteral("personId"), PersonId)});
}

bool TKvFaceDriver::SetScreenImg(const QString& base64) {
    return Command(FcSetScreenImg, {Param(QStringLiteral("imgBase64"), base64)});
}

bool TKvFaceDriver::SetScreenImgFromFile(const QString& fileName) {
    QByteArray image;
    // An unreadable file returns false and sends nothing.
    return ReadWholeFile(fileName, image) && SetScreenImg(Base64(image));
}

bool TKvFaceDriver::ChangeLogo(const QString& base64) {
    return Command(FcChangeLogo, {Param(QStringLiteral("imgBase64"), base64)});
}

bool TKvFaceDriver::ChangeLogoFromFile(const QString& fileName) {
    QByteArray image;
    return ReadWholeFile(fileName, image) && ChangeLogo(Base64(image));
}

bool TKvFaceDriver::PhotoComparison(const QString& img1, const QString& img2, qint64& similarity) {
    similarity = 0;
    const QStringList params{Param(QStringLiteral("img1"), img1), Param(QStringLiteral("img2"), img2)};
    QString data;
    if (!DoCommand(FcPhotoComparison, &params, data))
        return false;
    bool ok = false;
    // Both "0.87" and "\"0,87\"" read as 0.87, which becomes a similarity of 87.
    const double value = WithoutQuotes(data).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return BadReply(QStringLiteral("reply member \"data\" is not a number"));
    // Rounding a percentage that no 64-bit integer holds would be undefined.
    const double percent = value * 100;
    // Written so that NaN also fails, since every comparison with NaN is false. 9.2e18 lies just
    // below the largest 64-bit integer.
    if (!(std::fabs(percent) < 9.2e18))
        return BadReply(QStringLiteral("reply member \"data\" is out of range"));
    similarity = qRound64(percent);
    return true;
}

bool TKvFaceDriver::PhotoComparisonFromFile(const QString& file1, const QString& file2, qint64& similarity) {
    similarity = 0;
    QByteArray image1;
    QByteArray image2;
    if (!ReadWholeFile(file1, image1) || !ReadWholeFile(file2, image2))
        return false;
    return PhotoComparison(Base64(image1), Base64(image2), similarity);
}

bool TKvFaceDriver::GetDeviceKey(QString& key) {
    QString data;
    if (!DoCommand(FcGetDeviceKey, nullptr, data))
        return false;
    // Drops the first and last characters, the quotes of a string reply, so "\"ABC\"" gives ABC.
    // Data shorter than two characters gives an empty key.
    key = data.size() >= 2 ? data.mid(1, data.size() - 2) : QString();
    return true;
}

bool TKvFaceDriver::GetDeviceConfig() {
    QString data;
    if (!DoCommand(FcDeviceConfig, nullptr, data))
        return false;
    // Parsed into a local first, so FConfig is replaced only when the data is an object, and then
    // as a whole.
    TAnsw_DeviceConfig config;
    if (!config.FromJsonText(data))
        return BadReply(QStringLiteral("reply member \"data\" is not an object"));
    FConfig = config;
    return true;
}

bool TKvFaceDriver::GetDeviceConfig(QString& json) {
    if (!DoCommand(FcDeviceConfig, nullptr, json))
        return false;
    // Unlike the overload above, this reads straight into FConfig. Members absent from the reply
    // keep their earlier values, and the raw text stays in json even when parsing fails.
    return FConfig.FromJsonText(json) || BadReply(QStringLiteral("reply member \"data\" is not an object"));
}

bool TKvFaceDriver::SetConfig() {
    // Sends the whole of FConfig as one JSON object, with members in declaration order.
    return Command(FcSetConfig, {Param(QStringLiteral("config"), FConfig.ToJsonText())});
}

bool TKvFaceDriver::SetMaskConfig(bool MaskEn, bool SkipWithOutMask) {
    return Command(FcSetMaskConfig, {Param(QStringLiteral("isMaskOpen"), OneTwo(MaskEn)),
                                     Param(QStringLiteral("isMaskForceOpen"), OneTwo(SkipWithOutMask)),
                                     Param(QStringLiteral("isVoiceOpen"), QStringLiteral("2")),
                                     Param(QStringLiteral("voiceContext"), {})});
}

bool TKvFaceDriver::SetTemperatureConfig() {
    QStringList params;
    // Each temperature field becomes its own form pair: strings raw, numbers in decimal, nested
    // values as JSON.
    for (const auto& [name, value] : JsonFieldTexts(FTempConfig))
        params.append(Param(name, value));
    return Command(FcSetTemperatureConfig, params);
}

bool TKvFaceDriver::DeviceUpgrade(const QString& FW, const QString& Host, quint16 Port) {
    return Command(FcDeviceUpgrade, {Param(QStringLiteral("url"),
                                           QStringLiteral("http://") + Host + QLatin1Char(':') +
                                               QString::number(Port) + QStringLiteral("/GetFw/") + FW)});
}

bool TKvFaceDriver::SetPassWord(const QString& newPass) {
    if (!Command(FcSetPassWord,
                 {Param(QStringLiteral("oldPass"), FPass), Param(QStringLiteral("newPass"), newPass)}))
        return false;
    // The terminal answers only to the new password from now on.
    FPass = newPass;
    return true;
}

bool TKvFaceDriver::SetHardWareInterface(bool EnableTamper, quint8 Volume, quint8 Brightness) {
    const auto level = [](quint8 value) { return QString::number(qBound(1, int(value), HardwareLevelMax)); };
    // Tamper on sends antitamper 2 and off sends 1, matching the terminal's 1 off / 2 on switches.
    const QString config =
        QStringLiteral("{") +
        (EnableTamper ? QStringLiteral("\"antitamper\": 2,") : QStringLiteral("\"antitamper\": 1,")) +
        QStringLiteral("\"audioVolume\": ") + level(Volume) + QStringLiteral(",") +
        QStringLiteral("\"lightBrightness\": ") + level(Brightness) + QStringLiteral("}");
    return Command(FcSetHardWareInterface, {Param(QStringLiteral("config"), config)});
}

bool TKvFaceDriver::SetAttendanceStatus(bool Enable, const QString& Conf) {
    QString config;
    // When disabled the config is empty. When enabled with no Conf, two default statuses with ids
    // 1 and 2 are sent.
    if (Enable)
        config = Conf.isEmpty()
                     ? QStringLiteral("[{\"id\":1,\"status\":\"Вход\"},{\"id\":2,\"status\":\"Выход\"}]")
                     : Conf;
    return Command(FcSetAttendanceStatus, {Param(QStringLiteral("config"), config),
                                           Param(QStringLiteral("method"), QStringLiteral("1")),
                                           Param(QStringLiteral("keepActive"), QStringLiteral("2")),
                                           Param(QStringLiteral("enable"), OneTwo(Enable))});
}

bool TKvFaceDriver::RegisterCallBack(int command, const QString& key, const QString& Server, quint16 Port,
                                     const QString& path, const QStringList& extra) {
    // An empty server removes the registration.
    const QString url = Server.isEmpty() ? QString()
                                         : QStringLiteral("http://") + Server + QLatin1Char(':') +
                                               QString::number(Port) + path;
    // The URL pair always comes first, followed by any extra pairs.
    return Command(command, QStringList{Param(key, url)} + extra);
}

bool TKvFaceDriver::SetIdentifyCallBack(const QString& Server, bool base64Enable, quint16 Port) {
    return RegisterCallBack(FcSetIdentifyCallBack, QStringLiteral("callbackUrl"), Server, Port,
                            QStringLiteral("/IdentifyCallBack"),
                            {Param(QStringLiteral("base64Enable"), OneTwo(base64Enable))});
}

bool TKvFaceDriver::SetImgRegCallBack(const QString& Server, bool base64Enable, quint16 Port) {
    return RegisterCallBack(FcSetImgRegCallBack, QStringLiteral("url"), Server, Port,
                            QStringLiteral("/ImgRegCallBack"),
                            {Param(QStringLiteral("base64Enable"), OneTwo(base64Enable))});
}

bool TKvFaceDriver::SetDeviceHeartBeat(const QString& Server, quint16 Port) {
    return RegisterCallBack(FcSetDeviceHeartBeat, QStringLiteral("url"), Server, Port,
                            QStringLiteral("/DeviceHeartBeat"),
                            {Param(QStringLiteral("Interval"), QStringLiteral("60"))});
}

bool TKvFaceDriver::SetQRCodeCallback(const QString& Server, quint16 Port) {
    return RegisterCallBack(FcSetQRCodeCallback, QStringLiteral("url"), Server, Port,
                            QStringLiteral("/QRCodeCallback"), {});
}

bool TKvFaceDriver::SetEventCallBack(const QString& Server, quint16 Port) {
    return RegisterCallBack(FcEventCallBack, QStringLiteral("callbackUrl"), Server, Port,
                            QStringLiteral("/EventCallBack"), {});
}

bool TKvFaceDriver::SetCardRegCallBack(const QString& Server, quint16 Port) {
    return RegisterCallBack(FcSetCardRegCallBack, QStringLiteral("url"), Server, Port,
                            QStringLiteral("/CardRegCallBack"), {});
}

bool TKvFaceDriver::GetCallBack(QString& json) {
    // Returns the raw "data" text of the callback query.
    return DoCommand(FcDeviceCallback, nullptr, json);
}

bool TKvFaceDriver::SetFTP(const QString& username, const QString& password) {
    return Command(
        FcSetFTP, {Param(QStringLiteral("username"), username), Param(QStringLiteral("password"), password)});
}

bool TKvFaceDriver::FindRecords(const QString& PersonId, const QDateTime& endTime, const QDateTime& startTime,
                                TAnsw_FindRecords& records) {
    // endTime comes before startTime in the signature but is sent after it.
    const QStringList params{Param(QStringLiteral("personId"), IdOrAll(PersonId)),
                             Param(QStringLiteral("startTime"), RecordTime(startTime)),
                             Param(QStringLiteral("endTime"), RecordTime(endTime)),
                             Param(QStringLiteral("order"), QStringLiteral("1"))};
    QString data;
    if (!DoCommand(FcNewFindRecords, &params, data))
        return false;
    // Reset before reading so that an earlier result leaves nothing behind.
    records = TAnsw_FindRecords();
    records.FromJsonText(data);
    return true;
}

bool TKvFaceDriver::DeleteRecordsByUnixTime(const QString& PersonId, qint64 endTime, qint64 startTime) {
    return Command(FcNewDeleteRecordsByUnixTime,
                   {Param(QStringLiteral("personId"), IdOrAll(PersonId)),
                    Param(QStringLiteral("startTime"), QString::number(startTime)),
                    Param(QStringLiteral("endTime"), QString::number(endTime)),
                    Param(QStringLiteral("model"), "-1")});
}

int TKvFaceDriver::LogProcess(TAnsw_FindRecords& records) {
    // Fetches with all-person and default-time parameters, then returns -1 if either request
    // fails, otherwise the reported total.
    if (!FindRecords({}, {}, {}, records))
        return -1;
    const int total = records.PageInfo.Total;
    if (total <= 0)
        return total;
    // A page shorter than the total deletes up to its own last record, so nothing unread is lost.
    const std::size_t last = std::min<std::size_t>(std::size_t(total), records.Records.size());
    if (last == 0)
        return total;
    // Deletes from time 0 up to the last record read.
    if (!DeleteRecordsByUnixTime({}, records.Records[last - 1].Time, 0))
        return -1;
    return total;
}

bool TKvFaceDriver::Device_remotePrompt(const QString& text1, const QString& text2) {
    // Empty texts are left out, so with both empty only the password is sent.
    QStringList params;
    if (!text1.isEmpty())
        params.append(Param(QStringLiteral("text1"), text1));
    if (!text2.isEmpty())
        params.append(Param(QStringLiteral("text2"), text2));
    return Command(FcRemotePrompt, params);
}

bool TKvFaceDriver::StartReadCardNo() {
    return Command(FcStartReadCardNo, {});
}

bool TKvFaceDriver::StopReadCardNo() {
    return Command(FcStopReadCardNo, {});
}

bool TKvFaceDriver::SendData(QByteArray& data) {
    // Empty input returns false without a request. On success the decoded reply replaces the
    // caller's bytes; on failure they stay unchanged.
    if (data.isEmpty())
        return false;
    const QStringList params{Param(QStringLiteral("data"), Base64(data))};
    QString reply;
    if (!DoCommand(FcSendData, &params, reply))
        return false;
    // Decoding aborts on any invalid character instead of skipping it.
    auto answer = QByteArray::fromBase64Encoding(WithoutQuotes(reply).toLatin1(),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!answer)
        return BadReply(QStringLiteral("reply member \"data\" is not base64"));
    data = std::move(*answer);
    return true;
}

bool TKvFaceDriver::GetIpFromServerKv(const QString& ServIP, const QString& login,
                                      QList<TDriverInfo>& DriverInfoList, std::optional<QStringList>& ListIp,
                                      const QString& pass) {
    // The reason for the latest failure is kept in FLastLookupError; it is empty after success.
    FLastLookupError.clear();
    const auto fail = [this](const QString& reason) {
        FLastLookupError = reason;
        return false;
    };
    if (ServIP.isEmpty() || login.isEmpty())
        return fail(QStringLiteral("no server address or login"));
    // Set only after the input check, so a later failure leaves an empty list present.
    ListIp.emplace();

    QList<QSslCertificate> authorities;
    // With a CA file configured, a file holding no certificate fails the lookup; without one the
    // list stays empty.
    if (!FSettings.ServerCaFile.isEmpty()) {
        authorities = QSslCertificate::fromPath(FSettings.ServerCaFile, QSsl::Pem,
                                                QSslCertificate::PatternSyntax::FixedString);
        if (authorities.isEmpty())
            return fail(QStringLiteral("no certificate in %1").arg(FSettings.ServerCaFile));
    }
    TLNetworkServiceClient client(ServIP, login, pass, authorities, FHttp.Limits());

    const auto nets = client.GetAllNets();
    if (!nets)
        return fail(client.LastError());
    if (nets->empty())
        return fail(QStringLiteral("the server knows no network"));
    // Only the first network the server returns is asked for its servers.
    const auto servers = client.GetNetServers(nets->front().Id);
    if (!servers)
        return fail(client.LastError());
    QString serverId;
    // The first DeviceServer found is used. If there is none, the drivers are requested with an
    // empty server id.
    for (const LServerInfo& server : *servers) {
        if (server.Type == ServerType::DeviceServer) {
            serverId = server.Id;
            break;
        }
    }
    const auto drivers = client.GetServerDriversFullInfo(serverId, {});
    if (!drivers)
        return fail(client.LastError());
    CollectFaceTerminals(*drivers, *ListIp, DriverInfoList);
    return true;
}
