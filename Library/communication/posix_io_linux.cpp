#include "communication/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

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

io_result write_until(int fd, const std::uint8_t* data, std::size_t count,
                      monotonic_clock::time_point give_up,
                      std::optional<monotonic_clock::time_point> complete_by) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return {status_of_io_error(errno), done};

        const auto now = monotonic_clock::now();
        if (complete_by && now >= *complete_by)
            return {io_status::ok, done};
        if (now >= give_up)
            return {io_status::timed_out, done};
        const int ready = poll_until(fd, POLLOUT, std::min(give_up, complete_by.value_or(give_up)));
        if (ready < 0 || (ready & POLLNVAL) != 0)
            return {io_status::failed, done};
    }
    return {io_status::ok, done};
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
