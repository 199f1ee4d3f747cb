#include "LNetworkServiceClient.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

constexpr char SoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

QString Text(QXmlStreamReader& xml) {
    return xml.readElementText(QXmlStreamReader::SkipChildElements);
}

bool IsTrue(const QString& text) {
    return text == QLatin1String("true") || text == QLatin1String("1");
}

void ReadProperties(QXmlStreamReader& xml, std::vector<LResourcePropertyValue>& properties) {
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("LResourcePropertyValue")) {
            xml.skipCurrentElement();
            continue;
        }
        LResourcePropertyValue property;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("PropertyName"))
                property.PropertyName = Text(xml);
            else if (xml.name() == QLatin1String("Value"))
                property.Value = Text(xml);
            else if (xml.name() == QLatin1String("LastUpdated"))
                property.LastUpdated = Text(xml);
            else
                xml.skipCurrentElement();
        }
        properties.push_back(std::move(property));
    }
}

void ReadStrings(QXmlStreamReader& xml, QStringList& list) {
    while (xml.readNextStartElement())
        list.append(Text(xml));
}

void ReadMember(QXmlStreamReader& xml, LNetInfo& net) {
    if (xml.name() == QLatin1String("Id"))
        net.Id = Text(xml);
    else if (xml.name() == QLatin1String("GatewayUrl"))
        net.GatewayUrl = Text(xml);
    else if (xml.name() == QLatin1String("IsAttached"))
        net.IsAttached = IsTrue(Text(xml));
    else
        xml.skipCurrentElement();
}

void ReadMember(QXmlStreamReader& xml, LServerInfo& server) {
    if (xml.name() == QLatin1String("Id"))
        server.Id = Text(xml);
    else if (xml.name() == QLatin1String("ServerType"))
        server.Type = ServerTypeFromText(Text(xml));
    else if (xml.name() == QLatin1String("IdNet"))
        server.IdNet = Text(xml);
    else if (xml.name() == QLatin1String("IsAttached"))
        server.IsAttached = IsTrue(Text(xml));
    else if (xml.name() == QLatin1String("Url"))
        server.Url = Text(xml);
    else
        xml.skipCurrentElement();
}

void ReadMember(QXmlStreamReader& xml, LDriverFullInfo& driver) {
    const QStringView name = xml.name();
    if (name == QLatin1String("DriverType"))
        driver.DriverType = Text(xml);
    else if (name == QLatin1String("Id"))
        driver.Id = Text(xml);
    else if (name == QLatin1String("Name"))
        driver.Name = Text(xml);
    else if (name == QLatin1String("ParentId"))
        driver.ParentId = Text(xml);
    else if (name == QLatin1String("Properties"))
        ReadProperties(xml, driver.Properties);
    else if (name == QLatin1String("DeviceServerId"))
        driver.DeviceServerId = Text(xml);
    else if (name == QLatin1String("FilterTagIds"))
        ReadStrings(xml, driver.FilterTagIds);
    else if (name == QLatin1String("IsActive"))
        driver.IsActive = IsTrue(Text(xml));
    else if (name == QLatin1String("IsUnknownID"))
        driver.IsUnknownID = IsTrue(Text(xml));
    else if (name == QLatin1String("ParentPropertyName"))
        driver.ParentPropertyName = Text(xml);
    else if (name == QLatin1String("State"))
        driver.State = Text(xml);
    else
        xml.skipCurrentElement();
}

// Items of the "<operation>Result" array; nothing when the result element is missing or the XML is broken.
template <class Item>
std::optional<std::vector<Item>> ReadResult(const QByteArray& body, const QString& operation,
                                            const QString& itemName) {
    QXmlStreamReader xml(body);
    const QString resultName = operation + QStringLiteral("Result");
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != resultName)
            continue;
        std::vector<Item> items;
        while (xml.readNextStartElement()) {
            if (xml.name() != itemName) {
                xml.skipCurrentElement();
                continue;
            }
            Item item;
            while (xml.readNextStartElement())
                ReadMember(xml, item);
            items.push_back(std::move(item));
        }
        if (xml.hasError())
            return std::nullopt;
        return items;
    }
    return std::nullopt;
}

QString FaultText(const QByteArray& body) {
    QXmlStreamReader xml(body);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("faultstring"))
            return Text(xml);
    return {};
}

} // namespace

TLNetworkServiceClient::TLNetworkServiceClient(const QString& serverAddress, const QString& login,
                                               const QString& pass,
                                               const QList<QSslCertificate>& extraAuthorities,
                                               THttpLimits limits)
    : FEndpoint(QStringLiteral("https://") + serverAddress + QLatin1String(LNetworkServicePath)),
      FAuthorities(extraAuthorities), FHttp(limits) {
    FSecurity.Token.Username = login;
    FSecurity.Token.Password = pass;
}

std::optional<QByteArray> TLNetworkServiceClient::Call(const QString& operation,
                                                       const QList<std::pair<QString, QString>>& params) {
    const QUrl url(FEndpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        FLastError = QStringLiteral("invalid server address %1").arg(FEndpoint);
        return std::nullopt;
    }
    const QString soap = QString::fromLatin1(SoapEnvelopeNamespace);
    const QString service = QString::fromLatin1(LNetworkServiceNamespace);

    FSecurity.Refresh(QDateTime::currentDateTimeUtc());
    QByteArray envelope;
    QXmlStreamWriter xml(&envelope);
    xml.writeStartDocument();
    xml.writeNamespace(soap, QStringLiteral("s"));
    xml.writeStartElement(soap, QStringLiteral("Envelope"));
    xml.writeStartElement(soap, QStringLiteral("Header"));
    FSecurity.Write(xml);
    xml.writeEndElement();
    xml.writeStartElement(soap, QStringLiteral("Body"));
    xml.writeDefaultNamespace(service);
    xml.writeStartElement(service, operation);
    for (const auto& [name, value] : params)
        xml.writeTextElement(service, name, value);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction",
                         '"' + (service + QStringLiteral("/ILDataService/") + operation).toUtf8() + '"');
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.addCaCertificates(FAuthorities);
    request.setSslConfiguration(ssl);

    const THttpReply reply =
        FHttp.Send(request, QByteArrayLiteral("POST"), envelope, LNetworkServiceTimeouts);
    if (reply.Status == 0) {
        FLastError = QStringLiteral("%1: %2").arg(operation, reply.Error);
        return std::nullopt;
    }
    if (reply.Status != 200) {
        const QString fault = FaultText(reply.Body);
        FLastError = QStringLiteral("%1: HTTP %2 %3").arg(operation).arg(reply.Status).arg(fault);
        return std::nullopt;
    }
    return reply.Body;
}

template <class Item>
std::optional<std::vector<Item>> TLNetworkServiceClient::CallForList(
    const QString& operation, const QList<std::pair<QString, QString>>& params, const QString& itemName) {
    const auto body = Call(operation, params);
    if (!body)
        return std::nullopt;
    auto items = ReadResult<Item>(*body, operation, itemName);
    if (!items)
        FLastError = QStringLiteral("%1: reply without a readable result").arg(operation);
    return items;
}

std::optional<std::vector<LNetInfo>> TLNetworkServiceClient::GetAllNets() {
    return CallForList<LNetInfo>(QStringLiteral("GetAllNets"), {}, QStringLiteral("LNetInfo"));
}

std::optional<std::vector<LServerInfo>> TLNetworkServiceClient::GetNetServers(const QString& id) {
    return CallForList<LServerInfo>(QStringLiteral("GetNetServers"), {{QStringLiteral("id"), id}},
                                    QStringLiteral("LServerInfo"));
}

std::optional<std::vector<LDriverFullInfo>>
TLNetworkServiceClient::GetServerDriversFullInfo(const QString& serverID, const QString& workplaceModuleId) {
    return CallForList<LDriverFullInfo>(
        QStringLiteral("GetServerDriversFullInfo"),
        {{QStringLiteral("serverID"), serverID}, {QStringLiteral("workplaceModuleId"), workplaceModuleId}},
        QStringLiteral("LDriverFullInfo"));
}
