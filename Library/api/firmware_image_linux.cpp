#include "api/firmware_image.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rbus/firmware_update.h"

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

// Reads until the end of the file, or until one byte more than an image may have.
bool read_capped(int fd, std::vector<std::uint8_t>& into) {
    std::array<std::uint8_t, 64 * 1024> chunk{};
    while (into.size() <= rbus::max_firmware_image_size) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        into.insert(into.end(), chunk.begin(), chunk.begin() + n);
    }
    return true;
}

} // namespace

firmware_image load_firmware_image(const char* path) {
    // O_NONBLOCK lets a FIFO without a writer open at once, so it can be refused below.
    const file_descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return {KV_FILE_NOT_FOUND, {}};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {KV_FILE_NOT_FOUND, {}};

    firmware_image image;
    if (!read_capped(file.get(), image.bytes))
        return {KV_FILE_NOT_FOUND, {}};
    if (image.bytes.empty() || image.bytes.size() > rbus::max_firmware_image_size)
        return {KV_INVALID_ARGUMENT, {}};
    return image;
}

} // namespace kv
