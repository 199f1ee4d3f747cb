/*
 * Reads configuration documents from files and compares them. KvCliReadConfigFile loads a
 * size-capped file and accepts only a JSON object. KvCliReadEdits hands that object to
 * TKvCliEdits::Parse. KvCliDifferences flattens two documents to dotted member names and lists the
 * names whose values differ, for KvCliShowValue to print.
 */
#include "KvCliConfigFile.h"

#include "KvCliConfigJson.h"
#include "KvCliInputFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMap>
#include <QStringList>

namespace {

// A configuration document is a few kilobytes; anything near this is not one.
constexpr qint64 MaxConfigFileSize = 1024 * 1024;

// Every value of `object` under its dotted name; an array is one value.
void Flatten(const QJsonObject& object, const QString& prefix, QMap<QString, QJsonValue>& into) {
    // For example, {"settings":{"LockTime":5}} yields "settings.LockTime" → 5; a nested empty
    // object adds no entry, so it equals an absent one.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it.value().isObject())
            Flatten(it.value().toObject(), name, into);
        else
            into.insert(name, it.value());
    }
}

} // namespace

bool KvCliReadConfigFile(const QString& fileName, QJsonObject& document, QString& error) {
    QByteArray text;
    QString why;
    if (!KvCliReadInputFile(fileName, MaxConfigFileSize, text, why)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, why);
        return false;
    }
    QJsonParseError jsonError{};
    const auto parsed = QJsonDocument::fromJson(text, &jsonError);
    if (jsonError.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1 is not JSON: %2 at offset %3")
                    .arg(fileName, jsonError.errorString())
                    .arg(jsonError.offset);
        return false;
    }
    if (!parsed.isObject()) {
        error = QStringLiteral("%1 must hold a JSON object").arg(fileName);
        return false;
    }
    document = parsed.object();
    return true;
}

std::vector<TKvCliDifference> KvCliDifferences(const QJsonObject& a, const QJsonObject& b) {
    QMap<QString, QJsonValue> left;
    QMap<QString, QJsonValue> right;
    Flatten(a, QString(), left);
    Flatten(b, QString(), right);
    // The union of both name sets; sort and then removeDuplicates give each name once, in order.
    QStringList names = left.keys() + right.keys();
    names.sort();
    names.removeDuplicates();
    std::vector<TKvCliDifference> differences;
    for (const QString& name : names) {
        // A name that one side lacks reads as Undefined, which differs from any present value,
        // null included.
        const QJsonValue l = left.value(name, QJsonValue(QJsonValue::Undefined));
        const QJsonValue r = right.value(name, QJsonValue(QJsonValue::Undefined));
        if (l != r)
            differences.push_back({name, l, r});
    }
    return differences;
}

QString KvCliShowValue(const QJsonValue& value) {
    if (value.isUndefined())
        return QStringLiteral("(absent)");
    // A document of one array shows the value in JSON's own spelling, strings quoted.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Strips the array's brackets: [5] gives 5, and ["a"] gives "a".
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

bool KvCliReadEdits(const QString& fileName, TKvCliEdits& edits, QString& error, const QString& consequence) {
    QJsonObject document;
    if (!KvCliReadConfigFile(fileName, document, error))
        return false;
    if (edits.Parse(document, error))
        return true;
    // Only a document refused by Parse gets the consequence; read and JSON errors are returned as
    // they are.
    error = QStringLiteral("%1: %2; %3").arg(fileName, error, consequence);
    return false;
}
