#include "trace/capture_output.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kv::trace {

struct capture_output::native {
    int fd = -1;
};

capture_output::capture_output() noexcept = default;

capture_output::~capture_output() {
    close();
}

void capture_output::open(const std::string& path) {
    close();
    // Only a regular file or a link may be replaced: a directory, FIFO or device at the name is
    // refused without being opened (opening a FIFO would wait for a reader).
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw std::system_error(EISDIR, std::generic_category(), path);
        if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
            throw std::system_error(capture_error::not_regular_file, path);
    } else if (errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    // A new file of our own, 0600 from its creation (mkostemp uses O_EXCL, which never follows
    // a link), renamed over the name at once: a planted link is replaced, not written through,
    // and a file that someone else made stays theirs, untouched.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ::close(fd);
        throw std::system_error(error, std::generic_category(), path);
    }
    native_ = std::make_unique<native>();
    native_->fd = fd;
}

void capture_output::write_all(std::string_view bytes) noexcept {
    if (!native_)
        return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(native_->fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void capture_output::close() noexcept {
    if (!native_)
        return;
    ::close(native_->fd);
    native_.reset();
}

bool capture_output::is_open() const noexcept {
    return native_ != nullptr;
}

} // namespace kv::trace
