// Loads and saves TConf as Config.kvf.
#pragma once

#include "KvConf.h"

#include <QString>

class TConfStore {
public:
    explicit TConfStore(QString folder);

    QString FilePath() const;

    // Creates a missing folder (nothing to load then); a missing file leaves the defaults.
    // A file that cannot be read or does not parse as a JSON object leaves conf as it was.
    void Load(TConf& conf);

    // The values as they stand once loaded and completed with defaults. When the file could
    // not be used, Save keeps it unless the values have changed since: the user may still
    // mend it by hand, and defaults alone are no reason to throw it away.
    void SetBaseline(const TConf& conf) { FBaseline = conf; }

    // Replaces the file atomically. True when the file holds conf (or was rightly kept).
    bool Save(const TConf& conf);

    bool Unreadable() const { return FUnreadable; }

private:
    QString FFolder;
    bool FUnreadable = false;
    TConf FBaseline;
};
