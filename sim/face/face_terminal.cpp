#include "face_terminal.h"

#include "reader/simulated_bus.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

#include <limits>
#include <optional>

namespace kvsim {

namespace {

constexpr qsizetype max_registration_photo = 2 * 1024 * 1024;
constexpr int max_faces_per_person = 3;

const char* const callback_paths[] = {"/setIdentifyCallBack", "/setImgRegCallBack",
                                      "/setDeviceHeartBeat",  "/eventCallBack",
                                      "/setCardRegCallBack",  "/device/setQRCodeCallback"};

QJsonObject default_config() {
    return QJsonObject{{"companyName", "KL-40 Face"},
                       {"identifyScores", 80},
                       {"saveIdentifyTime", 0},
                       {"recRank", 1},
                       {"delayTimeForCloseDoor", 3000}};
}

std::vector<std::uint8_t> to_vector(const QByteArray& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

delivery delivery_of(face_fault fault) {
    switch (fault) {
    case face_fault::silent:
        return delivery::silent;
    case face_fault::drip:
        return delivery::drip;
    case face_fault::endless_body:
        return delivery::endless_body;
    case face_fault::announced_oversize:
        return delivery::announced_oversize;
    case face_fault::unannounced_oversize:
        return delivery::unannounced_oversize;
    case face_fault::chunked_oversize:
        return delivery::chunked_oversize;
    default:
        return delivery::normal;
    }
}

bool valid_base64(const QString& text) {
    return QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
               .decodingStatus == QByteArray::Base64DecodingStatus::Ok;
}

} // namespace

face_terminal::face_terminal(QObject* parent)
    : QObject(parent), password_(QStringLiteral("40617395")), device_key_(QStringLiteral("84E0F4200C15E2E3")),
      similarity_(0.8734), config_(default_config()) {
    serve_http(server_, [this](QTcpSocket* socket, const http_request& request) { answer(socket, request); });
}

bool face_terminal::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

QString face_terminal::address() const {
    return loopback_address(server_);
}

void face_terminal::set_send_data_line(simulated_bus& bus) {
    set_send_data_handler([&bus](const std::vector<std::uint8_t>& frame) {
        auto hold = bus.hold();
        return bus.respond(frame);
    });
}

void face_terminal::set_fault(face_fault fault, const QString& path) {
    if (fault == face_fault::none)
        faults_.remove(path);
    else
        faults_.insert(path, fault);
}

void face_terminal::set_delay_ms(int delay_ms, const QString& path) {
    if (delay_ms <= 0)
        delays_.remove(path);
    else
        delays_.insert(path, delay_ms);
}

void face_terminal::set_canned_reply(const QString& path, int status, const QByteArray& body) {
    if (body.isEmpty())
        canned_.remove(path);
    else
        canned_.insert(path, {status, body});
}

void face_terminal::answer(QTcpSocket* socket, const http_request& request) {
    requests_.push_back(request);
    const face_fault fault = faults_.value(request.path, faults_.value(QString(), face_fault::none));
    if (fault == face_fault::close_without_answer) {
        socket->abort();
        return;
    }
    delivery_settings how = delivery_;
    how.mode = delivery_of(fault);
    reply result;
    if (how.mode != delivery::normal || fault == face_fault::none)
        result = canned_.contains(request.path) ? canned_.value(request.path) : dispatch(request);
    else
        result = fault_reply(fault);
    const QByteArray bytes = http_response(result.status, "application/json;charset=UTF-8", result.body);
    const auto send = [socket, bytes, how] { deliver(socket, bytes, how); };
    const int delay = delays_.value(request.path, delays_.value(QString(), 0));
    if (delay > 0)
        QTimer::singleShot(delay, socket, send);
    else
        send();
}

face_terminal::reply face_terminal::fault_reply(face_fault fault) const {
    switch (fault) {
    case face_fault::not_found:
        return {404, "<html><body>Not Found</body></html>"};
    case face_fault::not_found_exists:
        return {404, "{\"msg\":\"The object does not exist\"}"};
    case face_fault::unauthorized:
        return {401, "Unauthorized"};
    case face_fault::bad_gateway:
        return {502, "Bad Gateway"};
    case face_fault::internal_error:
        return {500, "<html><body>Internal Server Error</body></html>"};
    case face_fault::internal_error_json: {
        reply r = failure(QStringLiteral("LAN_EXP-1000"), QStringLiteral("Unknown anomaly"));
        r.status = 500;
        return r;
    }
    case face_fault::malformed_json:
        return {200, "{\"code\":\"LAN_SUS-0\",\"success\":tr"};
    case face_fault::not_json:
        return {200, "<html><body>OK</body></html>"};
    case face_fault::wrong_types:
        return {200, "{\"code\":\"LAN_SUS-0\",\"data\":{},\"success\":\"true\"}"};
    case face_fault::none:
    case face_fault::close_without_answer:
    case face_fault::silent:
    case face_fault::drip:
    case face_fault::endless_body:
    case face_fault::announced_oversize:
    case face_fault::unannounced_oversize:
    case face_fault::chunked_oversize:
        break;
    }
    return {};
}

face_terminal::reply face_terminal::success(const QJsonValue& data) {
    QJsonObject envelope{
        {"code", "LAN_SUS-0"}, {"msg", "Interface called successfully"}, {"result", 1}, {"success", true}};
    if (!data.isUndefined())
        envelope.insert("data", data);
    return {200, QJsonDocument(envelope).toJson(QJsonDocument::Compact)};
}

face_terminal::reply face_terminal::failure(const QString& code, const QString& msg) {
    const QJsonObject envelope{{"code", code}, {"msg", msg}, {"result", 1}, {"success", false}};
    return {200, QJsonDocument(envelope).toJson(QJsonDocument::Compact)};
}

const QHash<QString, face_terminal::route>& face_terminal::routes() {
    static const QHash<QString, route> table = {
        {"/device/information", {"GET", &face_terminal::device_information}},
        {"/restartDevice", {"POST", &face_terminal::restart_device}},
        {"/device/reset", {"POST", &face_terminal::device_reset}},
        {"/person/delete", {"POST", &face_terminal::person_delete}},
        {"/device/config", {"GET", &face_terminal::device_config}},
        {"/setTime", {"POST", &face_terminal::store}},
        {"/device/setTimeZone", {"POST", &face_terminal::store}},
        {"/device/screenSaverTime", {"PUT", &face_terminal::store}},
        {"/setNetInfo", {"POST", &face_terminal::store}},
        {"/person/create", {"POST", &face_terminal::person_create}},
        {"/person/find", {"GET", &face_terminal::person_find}},
        {"/getDeviceKey", {"GET", &face_terminal::get_device_key}},
        {"/setConfig", {"POST", &face_terminal::set_config}},
        {"/setMaskConfig", {"POST", &face_terminal::store}},
        {"/setTemperatureConfig", {"POST", &face_terminal::store}},
        {"/device/upgrade", {"PUT", &face_terminal::store}},
        {"/setPassWord", {"POST", &face_terminal::set_password_}},
        {"/changeLogo", {"POST", &face_terminal::image}},
        {"/device/setHardWareInterface", {"POST", &face_terminal::set_json_config}},
        {"/device/systemModeIcon", {"PUT", &face_terminal::store}},
        {"/setIdentifyCallBack", {"POST", &face_terminal::store}},
        {"/setImgRegCallBack", {"POST", &face_terminal::store}},
        {"/setDeviceHeartBeat", {"POST", &face_terminal::store}},
        {"/eventCallBack", {"POST", &face_terminal::store}},
        {"/setCardRegCallBack", {"POST", &face_terminal::store}},
        {"/device/callback", {"GET", &face_terminal::device_callback}},
        {"/setFTP", {"POST", &face_terminal::store}},
        {"/face", {"POST", &face_terminal::face}},
        {"/face/deletePerson", {"POST", &face_terminal::face_delete_person}},
        {"/newFindRecords", {"GET", &face_terminal::find_records}},
        {"/newDeleteRecordsByUnixTime", {"POST", &face_terminal::delete_records}},
        {"/photoComparison", {"POST", &face_terminal::photo_comparison}},
        {"/device/setScreenImg", {"POST", &face_terminal::image}},
        {"/device/openDoorControl", {"POST", &face_terminal::open_door_control}},
        {"/device/setAttendanceStatus", {"POST", &face_terminal::store}},
        {"/device/setQRCodeCallback", {"POST", &face_terminal::store}},
        {"/face/takeImg", {"POST", &face_terminal::take_image}},
        {"/device/remotePrompt", {"POST", &face_terminal::store}},
        {"/device/startReadCardNo", {"POST", &face_terminal::read_card}},
        {"/device/stopReadCardNo", {"POST", &face_terminal::read_card}},
        {"/device/sendData", {"POST", &face_terminal::send_data}},
    };
    return table;
}

face_terminal::reply face_terminal::dispatch(const http_request& request) {
    const auto found = routes().constFind(request.path);
    if (found == routes().cend())
        return {404, "<html><body>Not Found</body></html>"};
    if (!request.has_param(QStringLiteral("pass")))
        return failure(QStringLiteral("LAN_EXP-1002"), QStringLiteral("pass parameter anomaly"));
    if (request.param(QStringLiteral("pass")) != password_)
        return failure(QStringLiteral("LAN_EXP-1001"),
                       QStringLiteral("Password error, please check its validity"));
    if (request.method != found->method)
        return failure(
            QStringLiteral("LAN_EXP-1006"),
            QStringLiteral("The %1 method is not supported.").arg(QString::fromLatin1(request.method)));
    return (this->*found->handle)(request);
}

face_terminal::reply face_terminal::store(const http_request& request) {
    for (const auto& [name, value] : request.params)
        if (name != QLatin1String("pass"))
            settings_.insert(request.path + QLatin1Char('/') + name, value);
    return success();
}

face_terminal::reply face_terminal::device_information(const http_request&) {
    qsizetype face_count = 0;
    for (const QStringList& list : faces_)
        face_count += list.size();
    // The terminal spells this member with a capital S; readers match names without regard to case.
    const QJsonObject info{{"cpuTemperature", 48},
                           {"cpuUsageRate", "12%"},
                           {"deviceKey", device_key_},
                           {"faceCount", face_count},
                           {"freeDiskSpace", "5.2G"},
                           {"ip", server_.serverAddress().toString()},
                           {"languageType", "ru"},
                           {"memoryUsageRate", "40%"},
                           {"personCount", persons_.size()},
                           {"SDKVersion", "3.6.1"},
                           {"time", QDateTime::currentMSecsSinceEpoch()},
                           {"timeZone", settings_.value("/device/setTimeZone/timeZone", "GMT+3")},
                           {"version", "GD-V2.3.4"},
                           {"isDisable", "false"},
                           {"deviceName", "KL-40 Face (X)"},
                           {"extraMember", "ignored by readers"}};
    return success(info);
}

face_terminal::reply face_terminal::restart_device(const http_request&) {
    ++restarts_;
    return success();
}

face_terminal::reply face_terminal::device_reset(const http_request& request) {
    const QString full = request.param(QStringLiteral("delete"));
    if (full != QLatin1String("true") && full != QLatin1String("false"))
        return failure(QStringLiteral("LAN_EXP-2007"), QStringLiteral("Illegal delete parameter"));
    config_ = default_config();
    if (full == QLatin1String("true")) {
        persons_.clear();
        faces_.clear();
        records_ = QJsonArray();
    }
    return success();
}

face_terminal::reply face_terminal::person_delete(const http_request& request) {
    const QString id = request.param(QStringLiteral("id"));
    if (id.isEmpty())
        return failure(QStringLiteral("LAN_EXP-3001"), QStringLiteral("Person ID cannot be null"));
    if (id == QLatin1String("-1")) {
        persons_.clear();
        faces_.clear();
        return success();
    }
    QStringList missing;
    for (const QString& one : id.split(QLatin1Char(','))) {
        if (persons_.remove(one) == 0)
            missing.append(one);
        faces_.remove(one);
    }
    if (!missing.isEmpty())
        return failure(QStringLiteral("LAN_EXP-3009"),
                       QStringLiteral("Person ID %1 does not exist").arg(missing.join(QLatin1Char(','))));
    return success();
}

face_terminal::reply face_terminal::device_config(const http_request&) {
    return success(config_);
}

face_terminal::reply face_terminal::person_create(const http_request& request) {
    const QJsonDocument doc = QJsonDocument::fromJson(request.param(QStringLiteral("person")).toUtf8());
    if (!doc.isObject())
        return failure(QStringLiteral("LAN_EXP-3004"), QStringLiteral("Person parameter anomaly"));
    QJsonObject person = doc.object();
    QString id = person.value("id").toString();
    if (id.isEmpty()) {
        // The terminal numbers persons registered without an id itself.
        id = QStringLiteral("P%1").arg(persons_.size() + 1);
        person.insert("id", id);
    }
    if (persons_.contains(id))
        return failure(
            QStringLiteral("LAN_EXP-3005"),
            QStringLiteral("Person ID already exists, please call the Interface of deleting or updating "
                           "personnel"));
    person.insert("createTime", QDateTime::currentMSecsSinceEpoch());
    persons_.insert(id, person);
    return success(person);
}

face_terminal::reply face_terminal::person_find(const http_request& request) {
    const QString id = request.param(QStringLiteral("id"));
    QJsonArray found;
    if (id == QLatin1String("-1")) {
        for (const QJsonObject& person : persons_)
            found.append(person);
    } else if (persons_.contains(id)) {
        found.append(persons_.value(id));
    } else {
        return failure(
            QStringLiteral("LAN_EXP-3009"),
            QStringLiteral("Person ID not exists, please call the Interface of personnel registration "
                           "first"));
    }
    return success(found);
}

face_terminal::reply face_terminal::get_device_key(const http_request&) {
    return success(device_key_);
}

face_terminal::reply face_terminal::set_config(const http_request& request) {
    const QJsonDocument doc = QJsonDocument::fromJson(request.param(QStringLiteral("config")).toUtf8());
    if (!doc.isObject())
        return failure(QStringLiteral("LAN_EXP-2007"), QStringLiteral("Illegal config parameter"));
    const QJsonObject changes = doc.object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        config_.insert(it.key(), it.value());
    return success();
}

face_terminal::reply face_terminal::set_password_(const http_request& request) {
    if (request.param(QStringLiteral("oldPass")) != password_)
        return failure(QStringLiteral("LAN_EXP-2005"), QStringLiteral("Old password error"));
    const QString next = request.param(QStringLiteral("newPass"));
    if (next.isEmpty() || next.contains(QLatin1Char(' ')))
        return failure(QStringLiteral("LAN_EXP-2004"),
                       QStringLiteral("New password cannot be null or with blanks"));
    password_ = next;
    return success();
}

face_terminal::reply face_terminal::set_json_config(const http_request& request) {
    if (!QJsonDocument::fromJson(request.param(QStringLiteral("config")).toUtf8()).isObject())
        return failure(QStringLiteral("LAN_EXP-2008"), QStringLiteral("config parameter cannot be null"));
    return store(request);
}

face_terminal::reply face_terminal::image(const http_request& request) {
    const QString image = request.param(QStringLiteral("imgBase64"));
    if (image.isEmpty())
        return failure(QStringLiteral("LAN_EXP-4022"), QStringLiteral("imgBase64 parameter cannot be null"));
    if (!valid_base64(image))
        return failure(QStringLiteral("LAN_EXP-4024"), QStringLiteral("Illegal imgBase64 parameter"));
    return store(request);
}

face_terminal::reply face_terminal::device_callback(const http_request&) {
    QJsonObject callbacks;
    for (const char* path : callback_paths)
        for (auto it = settings_.cbegin(); it != settings_.cend(); ++it)
            if (it.key().startsWith(QLatin1String(path) + QLatin1Char('/')))
                callbacks.insert(it.key().mid(qsizetype(qstrlen(path)) + 1), it.value());
    return success(callbacks);
}

face_terminal::reply face_terminal::face(const http_request& request) {
    const QString person = request.param(QStringLiteral("personId"));
    if (!persons_.contains(person))
        return failure(
            QStringLiteral("LAN_EXP-3009"),
            QStringLiteral("Person ID not exists, please call the Interface of personnel registration "
                           "first"));
    const QString photo = request.param(QStringLiteral("base64"));
    if (photo.isEmpty() || !valid_base64(photo))
        return failure(QStringLiteral("LAN_EXP-4011"),
                       QStringLiteral("Illegal base64 parameter, photo cannot be decoded"));
    if (QByteArray::fromBase64(photo.toLatin1()).size() > max_registration_photo)
        return failure(QStringLiteral("LAN_EXP-4039"),
                       QStringLiteral("Size of registration photo cannot exceed 2M"));
    QStringList& list = faces_[person];
    if (list.size() >= max_faces_per_person)
        return failure(QStringLiteral("LAN_EXP-4012"),
                       QStringLiteral("Registration photos already reach the max. number limit (3 photos)"));
    list.append(photo);
    return success(QStringLiteral("%1_%2").arg(person).arg(list.size()));
}

face_terminal::reply face_terminal::face_delete_person(const http_request& request) {
    const QString person = request.param(QStringLiteral("personId"));
    if (!persons_.contains(person))
        return failure(QStringLiteral("LAN_EXP-3009"),
                       QStringLiteral("Person ID %1 does not exist").arg(person));
    faces_.remove(person);
    return success();
}

face_terminal::reply face_terminal::find_records(const http_request& request) {
    const QString person = request.param(QStringLiteral("personId"));
    const auto bound = [&](const char* name, qint64 none) -> std::optional<qint64> {
        const QString text = request.param(QLatin1String(name));
        if (text == QLatin1String("0"))
            return none;
        const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!time.isValid())
            return std::nullopt;
        return time.toMSecsSinceEpoch();
    };
    const auto from = bound("startTime", 0);
    const auto to = bound("endTime", std::numeric_limits<qint64>::max());
    if (!from)
        return failure(QStringLiteral("LAN_EXP-5013"), QStringLiteral("startTime parameter anomaly"));
    if (!to)
        return failure(QStringLiteral("LAN_EXP-5014"), QStringLiteral("endTime parameter anomaly"));
    QJsonArray found;
    for (const QJsonValue& record : records_) {
        const QJsonObject r = record.toObject();
        const qint64 time = r.value("time").toInteger();
        if ((person == QLatin1String("-1") || r.value("personId").toString() == person) && time >= *from &&
            time <= *to)
            found.append(r);
    }
    const QJsonObject page{
        {"index", 0}, {"length", found.size()}, {"size", found.size()}, {"total", found.size()}};
    return success(QJsonObject{{"pageInfo", page}, {"records", found}});
}

face_terminal::reply face_terminal::delete_records(const http_request& request) {
    bool ok_from = false;
    bool ok_to = false;
    const qint64 from = request.param(QStringLiteral("startTime")).toLongLong(&ok_from);
    const qint64 to = request.param(QStringLiteral("endTime")).toLongLong(&ok_to);
    if (!ok_from || !ok_to)
        return failure(QStringLiteral("LAN_EXP-5015"),
                       QStringLiteral("Start time cannot be later than end time"));
    const QString person = request.param(QStringLiteral("personId"));
    QJsonArray kept;
    for (const QJsonValue& record : records_) {
        const QJsonObject r = record.toObject();
        const qint64 time = r.value("time").toInteger();
        const bool match = (person == QLatin1String("-1") || r.value("personId").toString() == person) &&
                           time >= from && time <= to;
        if (!match)
            kept.append(r);
    }
    records_ = kept;
    return success();
}

face_terminal::reply face_terminal::photo_comparison(const http_request& request) {
    if (request.param(QStringLiteral("img1")).isEmpty())
        return failure(QStringLiteral("LAN_EXP-4025"), QStringLiteral("img1 parameter cannot be null"));
    if (request.param(QStringLiteral("img2")).isEmpty())
        return failure(QStringLiteral("LAN_EXP-4026"), QStringLiteral("img2 parameter cannot be null"));
    return success(similarity_);
}

face_terminal::reply face_terminal::open_door_control(const http_request& request) {
    const QString type = request.param(QStringLiteral("type"));
    const QString content = request.param(QStringLiteral("content"));
    if (type == QLatin1String("3") &&
        !(content.startsWith(QLatin1String("#26WG")) || content.startsWith(QLatin1String("#34WG"))))
        return failure(
            QStringLiteral("LAN_EXP-2067"),
            QStringLiteral("type=3, content cannot be null. Format of Wiegand is #26WG random numbers# "
                           "or #34WG random numbers#"));
    if (type == QLatin1String("4") && !QJsonDocument::fromJson(content.toUtf8()).isObject())
        return failure(QStringLiteral("LAN_EXP-2068"), QStringLiteral("Illegal content parameter"));
    return store(request);
}

face_terminal::reply face_terminal::take_image(const http_request& request) {
    if (!persons_.contains(request.param(QStringLiteral("personId"))))
        return failure(
            QStringLiteral("LAN_EXP-3009"),
            QStringLiteral("Person ID not exists, please call the Interface of personnel registration "
                           "first"));
    return success();
}

face_terminal::reply face_terminal::read_card(const http_request& request) {
    reading_cards_ = request.path == QLatin1String("/device/startReadCardNo");
    return success();
}

face_terminal::reply face_terminal::send_data(const http_request& request) {
    const QString data = request.param(QStringLiteral("data"));
    if (data.isEmpty() || !valid_base64(data))
        return failure(QStringLiteral("LAN_EXP-2098"), QStringLiteral("Written-in data is too large"));
    if (!send_data_)
        return failure(QStringLiteral("LAN_EXP-1006"),
                       QStringLiteral("The sendData method is not supported."));
    const std::vector<std::uint8_t> answer = send_data_(to_vector(QByteArray::fromBase64(data.toLatin1())));
    const QByteArray bytes(reinterpret_cast<const char*>(answer.data()), qsizetype(answer.size()));
    return success(QString::fromLatin1(bytes.toBase64()));
}

} // namespace kvsim
