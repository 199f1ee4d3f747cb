#include "trace/capture_output.h"

#include <cerrno>
#include <fcntl.h>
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    // An existing file keeps its mode through O_CREAT; a capture is its owner's alone.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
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
