#include "KvCliInputFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SizeText(qint64 bytes) {
    constexpr qint64 KiB = 1024;
    if (bytes % (KiB * KiB) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (KiB * KiB));
    if (bytes % KiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / KiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    return QStringLiteral("it is not a regular file");
}

struct TFd {
    int fd;
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool KvCliReadInputFile(const QString& path, qint64 maxSize, QByteArray& data, QString& error) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer.
    const TFd file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        error = SystemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        error = SystemReason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = KindOf(st.st_mode);
        return false;
    }
    const QString tooLarge = QStringLiteral("it is larger than %1").arg(SizeText(maxSize));
    if (st.st_size > maxSize) {
        error = tooLarge;
        return false;
    }
    // The file may grow while it is read: no more than one byte past the limit is taken.
    data.resize(maxSize + 1);
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(file.fd, data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = SystemReason(errno);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxSize) {
        error = tooLarge;
        return false;
    }
    data.resize(got);
    return true;
}
