// Files named on the command line, read whole once they have shown to be what they claim: a
// regular file of a sensible size. A FIFO or a device would block the tool or never end.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Opens the regular file at `path` for reading into `file`. False with `error` saying why not
// ("it is a FIFO, not a regular file", the system's reason); never waits for a writer.
bool KvCliOpenInputFile(const QString& path, QFile& file, QString& error);

// Reads the regular file at `path` if it holds at most `maxSize` bytes. False with `error`
// saying why not ("it is a directory", "it is larger than 1 MiB", the system's reason);
// never waits for a writer.
bool KvCliReadInputFile(const QString& path, qint64 maxSize, QByteArray& data, QString& error);

// Why a file to be written at `path` would destroy `input`, a file or folder the command reads:
// "it is IMAGE" (the same file, by device and inode, or by name while neither is there yet) or
// "it is a file in the folder DIR". Empty when it would not.
QString KvCliOverwritesInput(const QString& path, const QString& input);
