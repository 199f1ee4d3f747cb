#include "SoapSecurity.h"

void Security::Refresh(const QDateTime& nowUtc) {
    Stamp.Created = nowUtc.toUTC();
    Stamp.Expires = Stamp.Created.addSecs(qint64(SoapTimestampLifetimeMinutes) * 60);
}

void Security::Write(QXmlStreamWriter& xml) const {
    const QString wsse = QString::fromLatin1(WsseNamespace);
    const QString wsu = QString::fromLatin1(WsuNamespace);
    xml.writeNamespace(wsse, QStringLiteral("wsse"));
    xml.writeNamespace(wsu, QStringLiteral("wsu"));
    xml.writeStartElement(wsse, QStringLiteral("Security"));
    xml.writeStartElement(wsu, QStringLiteral("Timestamp"));
    xml.writeTextElement(wsu, QStringLiteral("Created"), XsdDateTime(Stamp.Created));
    xml.writeTextElement(wsu, QStringLiteral("Expires"), XsdDateTime(Stamp.Expires));
    xml.writeEndElement();
    xml.writeStartElement(wsse, QStringLiteral("UsernameToken"));
    xml.writeTextElement(wsse, QStringLiteral("Username"), Token.Username);
    xml.writeTextElement(wsse, QStringLiteral("Password"), Token.Password);
    xml.writeEndElement();
    xml.writeEndElement();
}

QString XsdDateTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}
