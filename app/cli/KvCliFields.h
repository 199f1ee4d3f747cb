// One JSON member per reader setting (made from the setting table) or field of a profile: how
// it is shown, what range it takes, and how it is put back. Values are checked before any is
// applied, so a bad member stops a write before the reader is touched.
#pragma once

#include "KvReaderConfig.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <vector>

template <typename Owner> struct TKvCliField {
    QString name;
    std::function<QJsonValue(const Owner&)> get;
    // Empty when the value is acceptable, else what is wrong with it: its type, or a value the
    // reader's field cannot hold.
    std::function<QString(const QJsonValue&)> check;
    // The same, once the reader's current values are known: a value outside the range the
    // window's editor offers is taken only when the reader already holds it, so that what a
    // read prints can always be written back. Null when `check` says all.
    std::function<QString(const Owner& current, const QJsonValue&)> verify;
    // Null for a read-only member, which is shown but never written.
    std::function<void(Owner&, const QJsonValue&)> set;
    // Empty when the value is one the setting names, else the error. A value without a name (a
    // Wiegand length none of the names gives) is what a read prints of a reader holding it: taken
    // from a document that a read printed, refused with the rest of a file written by hand.
    // Null when every value `check` takes has a name.
    std::function<QString(const QJsonValue&)> named = nullptr;
    // It tells this reader from the others (its bus address, its door).
    bool identifiesReader = false;
    // The JSON Schema of the values `check` takes, made beside it so that the two agree.
    QJsonObject schema = {};
    // What a document not printed by a read is held to beyond `schema`: the names `named` asks
    // for and the editor's range `verify` keeps to. Empty when that is nothing more.
    QJsonObject handSchema = {};
};

// One member per row of the setting table, in its order.
const std::vector<TKvCliField<TKvRdrSettings>>& KvCliSettingFields();
const std::vector<TKvCliField<TKvCardProf>>& KvCliCardProfFields();
const std::vector<TKvCliField<TKvMobProf>>& KvCliMobProfFields();
const std::vector<TKvCliField<TKvPayProf>>& KvCliPayProfFields();

// True for a member ("settings.Addr") that tells a reader from the others.
bool KvCliIdentifiesReader(const QString& member);

template <typename Owner>
QJsonObject KvCliToJson(const std::vector<TKvCliField<Owner>>& fields, const Owner& owner) {
    QJsonObject out;
    for (const auto& f : fields)
        out.insert(f.name, f.get(owner));
    return out;
}
