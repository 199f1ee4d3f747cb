#include "JsonFieldTable.h"

#include <limits>

namespace {

// One half of a surrogate pair; a lone half has no UTF-8 form.
bool PairedSurrogateAt(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate();
}

} // namespace

QString JsonQuote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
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
            // Escaped, a lone surrogate reads back as itself instead of U+FFFD.
            if (c.unicode() < 0x20 || (c.isSurrogate() && !PairedSurrogateAt(text, i)))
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
