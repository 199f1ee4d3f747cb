// Opening an image on a POSIX system: non-blocking, so that a FIFO cannot hold the caller,
// and judged by the open file itself, so that nothing can be swapped in after the check.
#include "KvBootImage.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TKvBootImageFault KvOpenBootImage(const QString& path, std::unique_ptr<QIODevice>& image) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return TKvBootImageFault::Missing;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? TKvBootImageFault::Missing
                                                   : TKvBootImageFault::Unreadable;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return TKvBootImageFault::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return TKvBootImageFault::NotAFile;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return TKvBootImageFault::Unreadable;
    }
    const TKvBootImageFault fault = KvCheckBootImage(*file);
    if (fault == TKvBootImageFault::None)
        image = std::move(file);
    return fault;
}
