#include "communication/posix_io.h"

#include <cerrno>
#include <poll.h>

namespace communication::detail {

int poll_until(int fd, short events, monotonic_clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - monotonic_clock::now();
        if (left <= monotonic_clock::duration::zero())
            return 0;
        // Rounded up so that the wait never ends just short of the deadline and spins.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(ms));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n > 0)
            return p.revents;
    }
}

io_status status_of_io_error(int error) {
    switch (error) {
    case EIO:
    case ENXIO:
    case ENODEV:
        return io_status::disconnected;
    default:
        return io_status::failed;
    }
}

} // namespace communication::detail
