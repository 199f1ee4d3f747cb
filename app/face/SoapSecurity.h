// The WS-Security header of a SOAP request: user name token and time stamp.
#pragma once

#include <QDateTime>
#include <QString>
#include <QXmlStreamWriter>

inline constexpr char WsseNamespace[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr char WsuNamespace[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

// Fault code of the utility namespace for a message whose time stamp has run out.
inline constexpr char WsuMessageExpiredFault[] = "wsu:MessageExpired";

// Lifetime the server grants a request from its creation.
inline constexpr int SoapTimestampLifetimeMinutes = 65;

// A text with an optional wsu:Id attribute.
struct AttributedString {
    QString Text;
    QString Id;
};

struct Timestamp {
    QDateTime Created;
    QDateTime Expires;
};

struct UsernameToken {
    QString Username;
    QString Password; // sent as plain text, so only ever over a verified TLS connection
};

// WS-Security header sent with every call to the installation's server.
struct Security {
    Timestamp Stamp;
    UsernameToken Token;

    // Created = now, Expires = now + the lifetime; called before each call.
    void Refresh(const QDateTime& nowUtc);
    void Write(QXmlStreamWriter& xml) const;
};

// xsd:dateTime in UTC with milliseconds.
QString XsdDateTime(const QDateTime& time);
