// A configuration document named on the command line: what `kvcfg read` prints, or a part of it.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <vector>

// Reads and parses FILE; false with `error` saying why it is not a configuration document
// ("cannot read x: it is a directory", "x is not JSON: ...", "x must hold a JSON object").
bool KvCliReadConfigFile(const QString& fileName, QJsonObject& document, QString& error);

class TKvCliEdits;

// Reads FILE and takes its members as edits to write; false with `error` saying why, ending in
// `consequence` ("nothing was written") when the members themselves are refused.
bool KvCliReadEdits(const QString& fileName, TKvCliEdits& edits, QString& error, const QString& consequence);

// One member that two configuration documents hold differently; a value is undefined where its
// document lacks the member.
struct TKvCliDifference {
    QString member; // "settings.LockTime", "profiles.card.Block"
    QJsonValue a;
    QJsonValue b;
};

// The members, down to the values, that differ between `a` and `b`, in the order of their names.
std::vector<TKvCliDifference> KvCliDifferences(const QJsonObject& a, const QJsonObject& b);

// A member's value as the differences are shown: compact JSON, "(absent)" for an undefined one.
QString KvCliShowValue(const QJsonValue& value);
