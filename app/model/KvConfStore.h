// Loads and saves TConf as Config.kvf.
#pragma once

#include "KvConf.h"

#include <QString>
#include <QStringList>

class TConfStore {
public:
    explicit TConfStore(QString folder);

    QString FilePath() const;

    // Creates a missing folder (nothing to load then); a missing file leaves the defaults.
    // A file that cannot be read or does not parse as a JSON object leaves conf as it was.
    void Load(TConf& conf);

    // The values as they stand once loaded and completed with defaults. Save writes an existing
    // file only when the values have changed since: a file the program could use stays byte for
    // byte, and one it could not stays for the user to mend.
    void SetBaseline(const TConf& conf) { FBaseline = conf; }

    // Replaces the file atomically. True when the file holds conf (or was rightly kept).
    bool Save(const TConf& conf);

    bool Unreadable() const { return FUnreadable; }
    // What the last Load could not use, one line each, naming the file.
    const QStringList& Problems() const { return FProblems; }

private:
    QString FFolder;
    bool FFound = false;
    bool FUnreadable = false;
    QStringList FProblems;
    TConf FBaseline;
};
