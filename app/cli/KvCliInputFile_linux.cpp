#include "KvCliInputFile.h"

#include "KvRegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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

QString KindText(TKvFileKind kind) {
    if (kind == TKvFileKind::Directory)
        return QStringLiteral("it is a directory");
    if (kind == TKvFileKind::Fifo)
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

bool KvCliOpenInputFile(const QString& path, QFile& file, QString& error) {
    TKvFileKind kind;
    int openError = 0;
    const int fd = KvOpenRegularFile(path, kind, openError);
    if (fd < 0) {
        error = openError != 0 ? SystemReason(openError) : KindText(kind);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

bool KvCliReadInputFile(const QString& path, qint64 maxSize, QByteArray& data, QString& error) {
    TKvFileKind kind;
    int openError = 0;
    const TFd file{KvOpenRegularFile(path, kind, openError)};
    if (file.fd < 0) {
        error = openError != 0 ? SystemReason(openError) : KindText(kind);
        return false;
    }
    // Read up to one byte past the limit: the file's size may change while it is read.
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
        error = QStringLiteral("it is larger than %1").arg(SizeText(maxSize));
        return false;
    }
    data.resize(got);
    return true;
}

QString KvCliOverwritesInput(const QString& path, const QString& input) {
    struct stat written {};
    struct stat read {};
    if (::stat(QFile::encodeName(input).constData(), &read) != 0)
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath()) ==
                       QDir::cleanPath(QFileInfo(input).absoluteFilePath())
                   ? QStringLiteral("it is %1").arg(input)
                   : QString();
    // Links followed: a name that leads to the input is the input.
    if (::stat(QFile::encodeName(path).constData(), &written) != 0)
        return {};
    if (S_ISDIR(read.st_mode)) {
        struct stat folder {};
        const bool inside =
            ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
            folder.st_dev == read.st_dev && folder.st_ino == read.st_ino;
        return inside ? QStringLiteral("it is a file in the folder %1").arg(input) : QString();
    }
    return written.st_dev == read.st_dev && written.st_ino == read.st_ino
               ? QStringLiteral("it is %1").arg(input)
               : QString();
}
