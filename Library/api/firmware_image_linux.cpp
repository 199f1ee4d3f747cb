#include "api/firmware_image.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

class file_descriptor {
public:
    explicit file_descriptor(int fd) noexcept : fd_(fd) {}
    ~file_descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

} // namespace

firmware_image load_firmware_image(const char* path) {
    // O_NONBLOCK lets a FIFO without a writer open at once, so it can be refused below.
    const file_descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return {KV_FILE_NOT_FOUND, {}};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {KV_FILE_NOT_FOUND, {}};

    return read_firmware_image([&file](std::uint8_t* buffer, std::size_t size) -> long {
        for (;;) {
            const ssize_t n = ::read(file.get(), buffer, size);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    });
}

} // namespace kv
