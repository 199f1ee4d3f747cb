// Opening a file the user named, for reading: without blocking (a FIFO with no writer would hold
// the caller) and judged by the open file itself (a check by name could be raced).
#pragma once

#include <QString>

enum class TKvFileKind { Regular, Directory, Fifo, Other };

// A descriptor of `path` when it is a regular file; the caller closes it. Otherwise -1, with
// `error` the system's errno when the path could not be opened, or 0 and `kind` saying what it is.
int KvOpenRegularFile(const QString& path, TKvFileKind& kind, int& error);
