// Files named on the command line, read whole once they have shown to be what they claim: a
// regular file of a sensible size. A FIFO or a device would block the tool or never end.
#pragma once

#include <QByteArray>
#include <QString>

// Reads the regular file at `path` if it holds at most `maxSize` bytes. False with `error`
// saying why not ("it is a directory", "it is larger than 1 MiB", the system's reason);
// never waits for a writer.
bool KvCliReadInputFile(const QString& path, qint64 maxSize, QByteArray& data, QString& error);
