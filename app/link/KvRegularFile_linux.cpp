/*
 * Opens the path read-only without blocking, then classifies the open descriptor with fstat and
 * keeps it only for a regular file.
 */
#include "KvRegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int KvOpenRegularFile(const QString& path, TKvFileKind& kind, int& error) {
    kind = TKvFileKind::Other;
    error = 0;
    // O_NONBLOCK keeps a FIFO without a writer from holding the open; O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    kind = S_ISREG(info.st_mode)    ? TKvFileKind::Regular
           : S_ISDIR(info.st_mode)  ? TKvFileKind::Directory
           : S_ISFIFO(info.st_mode) ? TKvFileKind::Fifo
                                    : TKvFileKind::Other;
    // Other kinds close their descriptor with error left 0, which tells them from a failed open.
    if (kind == TKvFileKind::Regular)
        return fd;
    ::close(fd);
    return -1;
}
