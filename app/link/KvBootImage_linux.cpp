#include "KvBootImage.h"
#include "KvRegularFile.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

TKvBootImageFault KvOpenBootImage(const QString& path, std::unique_ptr<QIODevice>& image) {
    TKvFileKind kind;
    int error = 0;
    const int fd = KvOpenRegularFile(path, kind, error);
    if (fd < 0) {
        if (error == 0)
            return TKvBootImageFault::NotAFile;
        return error == ENOENT || error == ENOTDIR ? TKvBootImageFault::Missing
                                                   : TKvBootImageFault::Unreadable;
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
