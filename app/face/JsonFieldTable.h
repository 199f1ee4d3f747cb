// Reply objects read from and written to JSON through one table of members per class, so the
// terminal's member names live in one place and unknown members are ignored.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Declarative mapping between the terminal's JSON members and the data objects' fields: every data class
// lists its members once as {JSON name, member}, and one reader and one writer serve all classes.

template <class T> struct TJsonNested {
    QString (*Write)(const T&);
    void (*Read)(T&, const QJsonValue&);
};

template <class T> struct TJsonField {
    const char* Name;
    std::variant<QString T::*, qint32 T::*, qint64 T::*, bool T::*, TJsonNested<T>> Member;
};

// JSON text of one string, escaped; non-ASCII characters stay as UTF-8.
QString JsonQuote(const QString& text);

// Members of an object keyed by lower-cased name, so that fields match without regard to case.
QHash<QString, QJsonValue> JsonMembersByLowerName(const QJsonObject& object);

void ReadJsonValue(QString& field, const QJsonValue& value);
void ReadJsonValue(qint32& field, const QJsonValue& value);
void ReadJsonValue(qint64& field, const QJsonValue& value);
void ReadJsonValue(bool& field, const QJsonValue& value);

// Value of one field as JSON text, or with a string given as it is (asJson false).
template <class T> QString JsonFieldText(const T& object, const TJsonField<T>& field, bool asJson) {
    return std::visit(
        [&](auto member) -> QString {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, TJsonNested<T>>)
                return member.Write(object);
            else if constexpr (std::is_same_v<M, QString T::*>)
                return asJson ? JsonQuote(object.*member) : object.*member;
            else if constexpr (std::is_same_v<M, bool T::*>)
                return (object.*member) ? QStringLiteral("true") : QStringLiteral("false");
            else
                return QString::number(object.*member);
        },
        field.Member);
}

// Writes every field in declaration order; QJsonObject would sort the members by name.
template <class T> QString WriteJsonFields(const T& object) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const TJsonField<T>& field : T::Fields) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += JsonQuote(QString::fromLatin1(field.Name));
        out += QLatin1Char(':');
        out += JsonFieldText(object, field, true);
    }
    out += QLatin1Char('}');
    return out;
}

// Replaces the fields whose members are present; unknown members are ignored, missing ones keep the field.
template <class T> void ReadJsonFields(T& object, const QJsonObject& json) {
    const QHash<QString, QJsonValue> members = JsonMembersByLowerName(json);
    for (const TJsonField<T>& field : T::Fields) {
        const auto found = members.constFind(QString::fromLatin1(field.Name).toLower());
        if (found == members.cend())
            continue;
        std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<decltype(member), TJsonNested<T>>)
                    member.Read(object, *found);
                else
                    ReadJsonValue(object.*member, *found);
            },
            field.Member);
    }
}

template <class T, class N, N T::*Member> constexpr TJsonNested<T> JsonNestedObject() {
    return {[](const T& o) { return WriteJsonFields(o.*Member); },
            [](T& o, const QJsonValue& v) {
                if (v.isObject())
                    ReadJsonFields(o.*Member, v.toObject());
            }};
}

template <class N> QString WriteJsonList(const std::vector<N>& items) {
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += WriteJsonFields(items[i]);
    }
    out += QLatin1Char(']');
    return out;
}

template <class N> void ReadJsonList(std::vector<N>& items, const QJsonArray& array) {
    items.clear();
    for (const QJsonValue& entry : array) {
        N item;
        if (entry.isObject())
            ReadJsonFields(item, entry.toObject());
        items.push_back(std::move(item));
    }
}

template <class T, class N, std::vector<N> T::*Member> constexpr TJsonNested<T> JsonNestedList() {
    return {[](const T& o) { return WriteJsonList(o.*Member); },
            [](T& o, const QJsonValue& v) {
                if (v.isArray())
                    ReadJsonList(o.*Member, v.toArray());
            }};
}

// Every field as (JSON name, value text): strings as they are, numbers in decimal, booleans as true/false,
// nested objects and lists as JSON.
template <class T> std::vector<std::pair<QString, QString>> JsonFieldTexts(const T& object) {
    std::vector<std::pair<QString, QString>> texts;
    for (const TJsonField<T>& field : T::Fields)
        texts.emplace_back(QString::fromLatin1(field.Name), JsonFieldText(object, field, false));
    return texts;
}

// Base of the terminal's reply objects: text to object and object to text.
template <class T> class TJsonDTO {
public:
    // False when the text is not a JSON object; the fields are then left as they were.
    bool FromJsonText(const QString& text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isObject())
            return false;
        ReadJsonFields(static_cast<T&>(*this), doc.object());
        return true;
    }
    QString ToJsonText() const { return WriteJsonFields(static_cast<const T&>(*this)); }
};
