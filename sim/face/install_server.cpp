/*
 * Simulates the installation server's SOAP network service over TLS on loopback. Each complete
 * HTTP request goes to answer(). answer() parses the envelope, appends what it saw to calls_, then
 * checks the WS-Security credentials and time stamp, the unreadable-reply switch and the
 * SOAPAction header, in that order. Only then does it write a response listing the configured
 * nets, servers or drivers. Each reply is handed to deliver() with the delivery settings current
 * at that moment. Set credentials, data and faults before the clients call, since every request
 * reads them.
 */
#include "install_server.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace kvsim {

namespace {

constexpr char soap_ns[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char service_ns[] = "http://kelvanto.orventa.com/LNetworkServer";
constexpr char entity_ns[] = "http://schemas.datacontract.org/2004/07/Orventa.Kelvanto.DAL.Entities.Entity";
constexpr char service_path[] = "/LNetworkServer/LNetworkService.svc";
// A call's time stamp must span exactly this long: Created 10:00:00 with Expires 11:05:00 is 3900
// seconds and passes, while 11:00:00 is refused.
constexpr int stamp_lifetime_secs = 65 * 60;
// Created may differ from the server's clock by at most this much either way; 10:04:00 against a
// server time of 10:00:00 is 240 seconds and passes.
constexpr int clock_skew_secs = 5 * 60;

// The password is kept beside the record, not in it, so the calls list that tests inspect never
// holds it.
struct parsed_call {
    soap_call_record record;
    QString password;
    bool has_security = false;
};

// Elements are matched by local name only, whatever their namespace. Header elements not named
// here, such as the envelope, header and token wrappers, are skipped because in_body is still
// false.
parsed_call parse_envelope(const QByteArray& body) {
    parsed_call call;
    QXmlStreamReader xml(body);
    bool in_body = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        // Once Body has started, its first element names the operation and each later element
        // becomes a parameter with its text. A repeated name is kept each time, in document order.
        if (name == QLatin1String("Security"))
            call.has_security = true;
        else if (name == QLatin1String("Created"))
            call.record.created = QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs);
        else if (name == QLatin1String("Expires"))
            call.record.expires = QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs);
        else if (name == QLatin1String("Username"))
            call.record.username = xml.readElementText();
        else if (name == QLatin1String("Password"))
            call.password = xml.readElementText();
        else if (name == QLatin1String("Body"))
            in_body = true;
        else if (in_body && call.record.operation.isEmpty())
            call.record.operation = name.toString();
        else if (in_body)
            call.record.params.emplace_back(name.toString(), xml.readElementText());
    }
    // A malformed envelope ends with an empty operation, which cannot produce the SOAPAction of
    // any supported operation.
    if (xml.hasError())
        call.record.operation.clear();
    return call;
}

// Builds a SOAP 1.1 fault with HTTP status 500; writeEndDocument closes Fault, Body and Envelope.
QByteArray fault(const QString& code, const QString& text) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(soap_ns, "s");
    xml.writeStartElement(soap_ns, "Envelope");
    xml.writeStartElement(soap_ns, "Body");
    xml.writeStartElement(soap_ns, "Fault");
    xml.writeTextElement("faultcode", code);
    xml.writeTextElement("faultstring", text);
    xml.writeEndDocument();
    return http_response(500, "text/xml; charset=utf-8", out);
}

} // namespace

install_server::install_server(QObject* parent) : QObject(parent) {
    // delivery_ is read when each request arrives, so set_delivery also affects connections that
    // are already open.
    serve_http(server_, [this](QTcpSocket* socket, const http_request& request) {
        deliver(socket, answer(request), delivery_);
    });
}

// Port 0 lets the system pick a free port, which port() and address() then report. Without a
// readable identity the server does not listen at all.
bool install_server::listen(const QString& certificate_file, const QString& key_file) {
    // Clients authenticate with the security header, not with certificates.
    return set_tls_identity(server_, certificate_file, key_file) &&
           server_.listen(QHostAddress::LocalHost, 0);
}

QString install_server::address() const {
    return loopback_address(server_);
}

void install_server::set_credentials(const QString& username, const QString& password) {
    username_ = username;
    password_ = password;
}

QByteArray install_server::answer(const http_request& request) {
    // Requests to another path or with another method get 404 and are not recorded as calls.
    if (request.method != "POST" || request.path != QLatin1String(service_path))
        return http_response(404, "text/plain", "Not Found");
    parsed_call call = parse_envelope(request.body);
    call.record.soap_action = QString::fromUtf8(request.headers.value("soapaction"));
    // The call is recorded before any check, so refused calls also appear in calls(); record
    // refers to that stored copy.
    calls_.push_back(call.record);
    const soap_call_record& record = calls_.back();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Any mismatch gives the same fault, whether the header is missing, the user name is wrong or
    // the password is wrong.
    if (!call.has_security || record.username != username_ || call.password != password_)
        return fault("s:Client", "An error occurred when verifying security for the message.");
    // Created and Expires must parse as ISO dates with optional milliseconds, span exactly
    // stamp_lifetime_secs, lie within clock_skew_secs of now, and Expires must not have passed.
    if (!record.created.isValid() || !record.expires.isValid() ||
        record.created.secsTo(record.expires) != stamp_lifetime_secs ||
        qAbs(record.created.secsTo(now)) > clock_skew_secs || record.expires < now)
        return fault("wsu:MessageExpired", "The message has expired.");
    // Only calls that pass authentication get the non-XML body; refused calls still get their
    // faults.
    if (unreadable_)
        return http_response(200, "text/xml; charset=utf-8", "<html><body>Maintenance</body>");
    // With operation GetAllNets the header must be the quoted text of service_ns followed by
    // /ILDataService/GetAllNets, quotes included.
    const QString expected_action =
        QStringLiteral("\"%1/ILDataService/%2\"").arg(service_ns, record.operation);
    if (record.soap_action != expected_action)
        return fault("s:Client", "The SOAP action is not supported.");

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(soap_ns, "s");
    xml.writeStartElement(soap_ns, "Envelope");
    xml.writeStartElement(soap_ns, "Body");
    // Response elements take the service namespace as default, and entity fields take the prefix
    // a.
    xml.writeDefaultNamespace(service_ns);
    xml.writeStartElement(service_ns, record.operation + "Response");
    xml.writeNamespace(entity_ns, "a");
    xml.writeStartElement(service_ns, record.operation + "Result");
    // Returns the text of the first parameter with this local name, or an empty string when the
    // call sent none.
    const auto param = [&](const char* name) {
        for (const auto& [key, value] : record.params)
            if (key == QLatin1String(name))
                return value;
        return QString();
    };
    if (record.operation == QLatin1String("GetAllNets")) {
        for (const sim_net& net : nets_) {
            xml.writeStartElement(entity_ns, "LNetInfo");
            xml.writeTextElement(entity_ns, "GatewayUrl", "");
            xml.writeTextElement(entity_ns, "Id", net.id);
            xml.writeTextElement(entity_ns, "IsAttached", "true");
            xml.writeEndElement();
        }
    } else if (record.operation == QLatin1String("GetNetServers")) {
        // The requested id must name a configured net, or the call gets a fault. Once it does,
        // every configured server is listed, with the requested id echoed as its IdNet.
        const bool known =
            std::any_of(nets_.begin(), nets_.end(), [&](const sim_net& n) { return n.id == param("id"); });
        if (!known)
            return fault("s:Client", "Unknown network.");
        for (const sim_server& server : servers_) {
            xml.writeStartElement(entity_ns, "LServerInfo");
            xml.writeTextElement(entity_ns, "Id", server.id);
            xml.writeTextElement(entity_ns, "IdNet", param("id"));
            xml.writeTextElement(entity_ns, "IsAttached", "true");
            xml.writeTextElement(entity_ns, "ServerType", server.type);
            xml.writeTextElement(entity_ns, "Url", "net.tcp://127.0.0.1:9000");
            xml.writeEndElement();
        }
    } else if (record.operation == QLatin1String("GetServerDriversFullInfo")) {
        // serverID is not checked: every configured driver is listed, each carrying whatever
        // serverID the call sent, and its properties are written in the order they were added.
        for (const sim_driver& driver : drivers_) {
            xml.writeStartElement(entity_ns, "LDriverFullInfo");
            xml.writeTextElement(entity_ns, "DeviceServerId", param("serverID"));
            xml.writeTextElement(entity_ns, "DriverType", driver.driver_type);
            xml.writeEmptyElement(entity_ns, "FilterTagIds");
            xml.writeTextElement(entity_ns, "Id", driver.id);
            xml.writeTextElement(entity_ns, "IsActive", "true");
            xml.writeTextElement(entity_ns, "IsUnknownID", "false");
            xml.writeTextElement(entity_ns, "Name", driver.name);
            xml.writeTextElement(entity_ns, "ParentId", driver.parent_id);
            xml.writeTextElement(entity_ns, "ParentPropertyName", "Readers");
            xml.writeStartElement(entity_ns, "Properties");
            for (const auto& [name, value] : driver.properties) {
                xml.writeStartElement(entity_ns, "LResourcePropertyValue");
                xml.writeTextElement(entity_ns, "LastUpdated", "2026-01-01T00:00:00");
                xml.writeTextElement(entity_ns, "PropertyName", name);
                xml.writeTextElement(entity_ns, "Value", value);
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeTextElement(entity_ns, "State", "OK");
            xml.writeEndElement();
        }
    } else {
        // Returning here discards the partly written response, as do the faults above.
        return fault("s:Client", "The operation is not supported.");
    }
    xml.writeEndDocument();
    return http_response(200, "text/xml; charset=utf-8", out);
}

} // namespace kvsim
