// A reader's configuration as the command-line tool prints and takes it: one JSON object with
// `identity`, `settings` and `profiles` (`card`, `mobile`, `pay`).
#pragma once

#include "KvReaderConfig.h"

#include <QJsonObject>
#include <QString>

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
    // when a value is outside the editor's range and differs from what the reader holds.
    bool ApplyTo(TKvRdrSettings& settings, QString& error) const;

    // One member: its check against the values read, then its change; either may act on a
    // profile's copy in the settings model.
    struct TStep {
        std::function<QString(TKvRdrSettings&)> apply; // empty when applied, else the error
    };

private:
    std::vector<TStep> FSteps;
};
