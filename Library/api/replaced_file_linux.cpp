#include "api/replaced_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kv {

namespace {

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

KV_RESULT replace_file(const char* path, const std::uint8_t* data, std::size_t size) {
    std::string temporary = std::string(path) + ".XXXXXX";
    // mkostemp creates the file with mode 0600 whatever the umask.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return KV_FILE_NOT_FOUND;
    // Synced before the rename, so a crash cannot leave an empty file under the final name.
    const bool written = write_all(fd, data, size) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return KV_FAIL;
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return KV_FILE_NOT_FOUND;
    }
    return KV_SUCCESS;
}

} // namespace kv
