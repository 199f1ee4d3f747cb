#include "JsonFieldTable.h"

#include <limits>

QString JsonQuote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QHash<QString, QJsonValue> JsonMembersByLowerName(const QJsonObject& object) {
    QHash<QString, QJsonValue> members;
    for (auto it = object.begin(); it != object.end(); ++it)
        members.insert(it.key().toLower(), it.value());
    return members;
}

// A member of another JSON type than its field keeps the field's value.
void ReadJsonValue(QString& field, const QJsonValue& value) {
    if (value.isString())
        field = value.toString();
}

void ReadJsonValue(qint32& field, const QJsonValue& value) {
    constexpr qint64 outside = std::numeric_limits<qint64>::min();
    const qint64 number = value.toInteger(outside);
    if (number != outside && number >= std::numeric_limits<qint32>::min() &&
        number <= std::numeric_limits<qint32>::max())
        field = static_cast<qint32>(number);
}

void ReadJsonValue(qint64& field, const QJsonValue& value) {
    if (value.isDouble())
        field = value.toInteger(field);
}

void ReadJsonValue(bool& field, const QJsonValue& value) {
    if (value.isBool())
        field = value.toBool();
}
