#include "KvReaderApiReports.h"

#include <cstring>
#include <utility>
#include <vector>

#include <QXmlStreamWriter>

#include "JsonFieldTable.h"
#include "KvHexBytes.h"
#include "KvReaderApiDef.h"

namespace {

// Members in report order; QJsonObject would sort them by name.
using TMembers = std::vector<std::pair<const char*, QString>>;

QString JsonObject(const TMembers& members) {
    QString out = QStringLiteral("{");
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += JsonQuote(QString::fromLatin1(members[i].first)) + QLatin1Char(':') +
               JsonQuote(members[i].second);
    }
    return out + QLatin1Char('}');
}

void WriteMembers(QXmlStreamWriter& xml, const TMembers& members) {
    for (const auto& [name, value] : members)
        xml.writeTextElement(QString::fromLatin1(name), value);
}

// The declaration is written here because the stream writer leaves the encoding out of a
// document written to a string.
QString XmlDocument(const char* root, const std::vector<TMembers>& children, const char* childName) {
    QString body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QString::fromLatin1(root));
    if (childName == nullptr) {
        WriteMembers(xml, children.front());
    } else {
        for (const auto& child : children) {
            xml.writeStartElement(QString::fromLatin1(childName));
            WriteMembers(xml, child);
            xml.writeEndElement();
        }
    }
    xml.writeEndElement();
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + body;
}

QString FixedText(const char* field, std::size_t size) {
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

QString Hex(const void* bytes, int length) {
    QString out;
    ArrayToHexString(bytes, length, out);
    return out;
}

} // namespace

QString DeviceReport(TStrOutFormat format, const TKV_DEVICE_INFO_EXT& info) {
    const TMembers members{
        {"address", QString::number(info.address)},
        {"serial", QStringLiteral("%1").arg(info.serial, 8, 16, QLatin1Char('0')).toUpper()},
        {"device_type_int", QString::number(info.device_Type)},
        {"device_type_str", ReaderTypeText(info.device_Type)},
        {"firmware", QStringLiteral("%1.%2").arg(info.firmware >> 8).arg(info.firmware & 0xFF)},
    };
    return format == StrXml ? XmlDocument("GetInfoEx", {members}, nullptr) : JsonObject(members);
}

QString EndpointReport(TStrOutFormat format, const TKV_LIST_ENDPOINT_INFO& list) {
    std::vector<TMembers> endpoints;
    for (const auto& e : list)
        endpoints.push_back({
            {"endpoint_type_int", QString::number(e.ENDPOINT_TYPE)},
            {"endpoint_type_str", EndpointTypeText(e.ENDPOINT_TYPE)},
            {"endpoint_address", FixedText(e.address, sizeof e.address)},
            {"friendly_name", FixedText(e.friendly_name, sizeof e.friendly_name)},
        });
    if (format == StrXml)
        return XmlDocument("FindEndPoints", endpoints, "EndPoint");
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < endpoints.size(); ++i)
        out += (i > 0 ? QStringLiteral(",") : QString()) + JsonObject(endpoints[i]);
    return out + QLatin1Char(']');
}

QString CardReport(TStrOutFormat format, TKV_STATUS_TYPE status, std::uint8_t pinStates,
                   const TKV_CARD_INFO& card, const TKV_CARD_MEMORY& memory, const QString& uidCode) {
    const TMembers members{
        {"statustype_int", QString::number(status)},
        {"statustype_str", StatusTypeTextEn(status)},
        {"pinstates", QString::number(pinStates)},
        {"cardtype", CardTypeText(card.cardType)},
        {"carduid", Hex(card.cardUid, sizeof card.cardUid)},
        {"profilenumber", QString::number(memory.profile_block)},
        {"blockdata", Hex(memory.block_data, sizeof memory.block_data)},
        {"formatinguid", uidCode},
    };
    return format == StrXml ? XmlDocument("GetStatus", {members}, nullptr) : JsonObject(members);
}
