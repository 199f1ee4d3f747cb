// Small POSIX helpers shared by the Linux serial and hidraw backends.
#pragma once

#include "communication/io_status.h"

#include <chrono>

namespace communication::detail {

using monotonic_clock = std::chrono::steady_clock;

// Waits for `events` on fd until the deadline: the returned events, 0 on time-out, -1 on
// failure (errno set). Interrupted waits resume.
int poll_until(int fd, short events, monotonic_clock::time_point deadline);

// A device that is gone reports EIO, ENXIO or ENODEV; anything else is a plain failure.
io_status status_of_io_error(int error);

} // namespace communication::detail
