// Platform side of the configuration file: where it lives and how it is replaced so that a
// crash at any point leaves either the old or the new file whole.
#pragma once

#include <QByteArray>
#include <QString>

// The program's folder under the user's configuration folder.
QString KvUserConfigFolder();

// Creates the folder and its missing parents, each private to the user (0700); true when it
// exists after.
bool KvEnsureFolder(const QString& folder);

// Writes data to a new private (0600) temporary file beside path and flushes it to disk. The
// temporary file is made with O_EXCL, so no link is followed.
// Returns the temporary file's name, empty on failure (nothing is left behind then).
QString KvWriteTempFile(const QString& path, const QByteArray& data);

// Puts the temporary file in place of path in one step; whatever was at path (a file or a
// link) is replaced, never written through.
bool KvReplaceFile(const QString& tempPath, const QString& path);

inline bool KvWriteFileAtomically(const QString& path, const QByteArray& data) {
    const QString temp = KvWriteTempFile(path, data);
    return !temp.isEmpty() && KvReplaceFile(temp, path);
}
