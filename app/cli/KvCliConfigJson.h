// A reader's configuration as the command-line tool prints and takes it: one JSON object with
// `identity`, `settings` and `profiles` (`card`, `mobile`, `pay`).
#pragma once

#include "KvReaderConfig.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

QJsonObject KvCliIdentityJson(TKvReaderConfig& config);
// `settings` and `profiles`: what a write takes back.
QJsonObject KvCliSettingsJson(const TKvRdrSettings& settings);
QJsonObject KvCliConfigJson(TKvReaderConfig& config);

// The members of an edit document, checked and ready to apply to a configuration read from
// the reader. `identity` is accepted and ignored, so that the output of a read can be fed back.
class TKvCliEdits {
public:
    // False with `error` naming the first offending member ("settings.LockTime: must be ...").
    bool Parse(const QJsonObject& document, QString& error);
    // Applies the members to what was read; false with `error` (and `settings` partly changed)
    // when a value is outside the editor's range and differs from what the reader holds. With
    // `kept`, the members that identify a reader are left as the reader holds them, and each one
    // the file would change is told there ("settings.Addr kept at 1, not 0").
    bool ApplyTo(TKvRdrSettings& settings, QString& error, QStringList* kept = nullptr) const;

    // One member: its check against the values read, then its change; either may act on a
    // profile's copy in the settings model.
    struct TStep {
        std::function<QString(TKvRdrSettings&)> apply; // empty when applied, else the error
        // For a member that identifies the reader, what leaving it out keeps; empty when the
        // reader holds the file's value already. Null for the other members.
        std::function<QString(TKvRdrSettings&)> keep = nullptr;
    };

private:
    std::vector<TStep> FSteps;
};
