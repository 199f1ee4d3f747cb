/*
 * Turns a reader's configuration into the JSON that `kvcfg read` prints, and turns such a document
 * back into edits. The read side joins the settings, the three profile objects and an identity
 * built from the version and capability flags. TKvCliEdits::Parse checks every member against the
 * field tables and stores one step per writable member. ApplyTo later runs those steps in document
 * order on a settings object. Each profile step edits a copy, which is stored back only when its
 * change succeeds.
 */
#include "KvCliConfigJson.h"

#include "KvCliConfigFile.h"
#include "KvCliFields.h"

#include <QJsonArray>

// Capabilities name each set bit among the first KvFuncFlagNameCount flags; firmware joins major
// and minor, so 2 and 7 give "2.7".
QJsonObject KvCliIdentityJson(TKvReaderConfig& config) {
    const auto parts = SplitVersion(config.KvRdrType.Version);
    QJsonArray capabilities;
    const auto flags = config.FuncFlag();
    for (int bit = 0; bit < KvFuncFlagNameCount; ++bit)
        if (flags[bit])
            capabilities.append(QString::fromLatin1(KvFuncFlagNames[bit]));
    return QJsonObject{
        {"serialNumber", config.SerNumber()},
        {"version", config.Version()},
        {"modelCode", parts.model},
        {"modelName", config.VersionShrt()},
        {"firmware", QStringLiteral("%1.%2").arg(parts.major).arg(parts.minor)},
        {"hardware", parts.hardware},
        {"capabilities", capabilities},
    };
}

QJsonObject KvCliSettingsJson(const TKvRdrSettings& settings) {
    return QJsonObject{
        {"settings", KvCliToJson(KvCliSettingFields(), settings)},
        {"profiles",
         QJsonObject{
             {"card", KvCliToJson(KvCliCardProfFields(), settings.ProfCard())},
             {"mobile", KvCliToJson(KvCliMobProfFields(), settings.ProfMob())},
             {"pay", KvCliToJson(KvCliPayProfFields(), settings.ProfPay())},
         }},
    };
}

// The identity member is what makes Parse treat a document as printed by read.
QJsonObject KvCliConfigJson(TKvReaderConfig& config) {
    QJsonObject json = KvCliSettingsJson(config);
    json.insert(QStringLiteral("identity"), KvCliIdentityJson(config));
    return json;
}

namespace {

using TStep = TKvCliEdits::TStep;

// Reaches the object a group of members edits: the settings themselves, or a profile's copy.
template <typename Owner>
using TEditOf = std::function<QString(TKvRdrSettings&, const std::function<QString(Owner&)>&)>;

// Hands the change the settings object itself rather than a copy.
TEditOf<TKvRdrSettings> DirectEdit() {
    return [](TKvRdrSettings& s, const std::function<QString(TKvRdrSettings&)>& change) { return change(s); };
}

template <typename Prof>
TEditOf<Prof> ProfileEdit(Prof (TKvRdrSettings::*get)() const, void (TKvRdrSettings::*set)(const Prof&)) {
    // The profile is copied out through `get` and written back through `set` only when the change
    // returned no error, so a refused value leaves the profile untouched.
    return [get, set](TKvRdrSettings& s, const std::function<QString(Prof&)>& change) {
        Prof p = (s.*get)();
        const QString error = change(p);
        if (error.isEmpty())
            (s.*set)(p);
        return error;
    };
}

// Checks the members of `value` against `fields` and adds a step per writable member.
// `printed`: the document is what a read printed (it holds `identity`), so a value without a
// name may be one the reader holds.
template <typename Owner>
bool CheckMembers(const QJsonValue& value, const QString& path, const std::vector<TKvCliField<Owner>>& fields,
                  const TEditOf<Owner>& edit, bool printed, std::vector<TStep>& steps, QString& error) {
    // The error reads, for example, "profiles.card: must be an object".
    if (!value.isObject()) {
        error = path + QStringLiteral(": must be an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == it.key(); });
        const QString name = path + QLatin1Char('.') + it.key();
        // A member missing from the table fails the whole document, even a printed one.
        if (field == fields.end()) {
            error = name + QStringLiteral(": unknown member");
            return false;
        }
        const QJsonValue v = it.value();
        QString wrong = field->check(v);
        // The `named` checks run only for hand-written documents, because in a printed one a value
        // may be one the reader holds without a name.
        if (wrong.isEmpty() && !printed && field->named)
            wrong = field->named(v);
        if (!wrong.isEmpty()) {
            error = name + QStringLiteral(": ") + wrong;
            return false;
        }
        // A member without a setter is still checked but adds no step, so read-only members of a
        // printed document pass through.
        if (!field->set)
            continue;
        steps.push_back(
            {[edit, name, v, get = field->get, verify = field->verify, set = field->set](TKvRdrSettings& s) {
                return edit(s, [&](Owner& o) {
                    // A value shown as the reader holds it keeps every bit behind it, also those
                    // that the setter would normalise.
                    if (get(o) == v)
                        return QString();
                    // The message from `verify`, which checks the value against the current owner,
                    // is prefixed with the member's path.
                    const QString outside = verify ? verify(o, v) : QString();
                    if (!outside.isEmpty())
                        return name + QStringLiteral(": ") + outside;
                    set(o, v);
                    return QString();
                });
            }});
        // For a member that identifies the reader, `keep` is used in place of the write when
        // ApplyTo is given a list. The held value stays, and a mismatch is noted, e.g. "settings.X
        // kept at 1, not 2".
        if (field->identifiesReader)
            steps.back().keep = [edit, name, v, get = field->get](TKvRdrSettings& s) {
                QString note;
                edit(s, [&](Owner& o) {
                    const QJsonValue held = get(o);
                    if (held != v)
                        note = QStringLiteral("%1 kept at %2, not %3")
                                   .arg(name, KvCliShowValue(held), KvCliShowValue(v));
                    return QString();
                });
                return note;
            };
    }
    return true;
}

} // namespace

bool TKvCliEdits::Parse(const QJsonObject& document, QString& error) {
    FSteps.clear();
    bool ok = true;
    // A document holding identity counts as printed, which turns off the `named` checks for all of
    // its members.
    const bool printed = document.contains(QLatin1String("identity"));
    // The loop stops at the first error, so `error` holds only that one.
    for (auto it = document.begin(); ok && it != document.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("identity"))
            continue;
        if (key == QLatin1String("settings")) {
            ok = CheckMembers<TKvRdrSettings>(it.value(), key, KvCliSettingFields(), DirectEdit(), printed,
                                              FSteps, error);
            continue;
        }
        if (key != QLatin1String("profiles")) {
            error = key + QStringLiteral(": unknown member");
            ok = false;
            continue;
        }
        if (!it.value().isObject()) {
            error = key + QStringLiteral(": must be an object");
            ok = false;
            continue;
        }
        const QJsonObject profiles = it.value().toObject();
        for (auto p = profiles.begin(); ok && p != profiles.end(); ++p) {
            const QString path = QStringLiteral("profiles.") + p.key();
            if (p.key() == QLatin1String("card"))
                ok = CheckMembers<TKvCardProf>(
                    p.value(), path, KvCliCardProfFields(),
                    ProfileEdit(&TKvRdrSettings::ProfCard, &TKvRdrSettings::SetProfCard), printed, FSteps,
                    error);
            else if (p.key() == QLatin1String("mobile"))
                ok = CheckMembers<TKvMobProf>(
                    p.value(), path, KvCliMobProfFields(),
                    ProfileEdit(&TKvRdrSettings::ProfMob, &TKvRdrSettings::SetProfMob), printed, FSteps,
                    error);
            else if (p.key() == QLatin1String("pay"))
                ok = CheckMembers<TKvPayProf>(
                    p.value(), path, KvCliPayProfFields(),
                    ProfileEdit(&TKvRdrSettings::ProfPay, &TKvRdrSettings::SetProfPay), printed, FSteps,
                    error);
            else {
                error = path + QStringLiteral(": unknown member");
                ok = false;
            }
        }
    }
    // Clearing on failure means a partly checked document never leaves steps behind to apply.
    if (!ok)
        FSteps.clear();
    return ok;
}

bool TKvCliEdits::ApplyTo(TKvRdrSettings& settings, QString& error, QStringList* kept) const {
    for (const auto& step : FSteps) {
        // With `kept`, steps that have `keep` only compare and add a note; without it, they write
        // like any other step.
        if (kept && step.keep) {
            const QString note = step.keep(settings);
            if (!note.isEmpty())
                kept->append(note);
            continue;
        }
        // Stops at the first failing step; changes made by the steps before it stay in `settings`.
        error = step.apply(settings);
        if (!error.isEmpty())
            return false;
    }
    return true;
}
