// Small POSIX helpers shared by the Linux serial and hidraw backends.
#pragma once

#include "communication/io_status.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace communication::detail {

using monotonic_clock = std::chrono::steady_clock;

// Waits for `events` on fd until the deadline: the returned events, 0 on time-out, -1 on
// failure (errno set). Interrupted waits resume.
int poll_until(int fd, short events, monotonic_clock::time_point deadline);

// Writes `count` bytes to a non-blocking fd, waiting for room with poll(). With bytes left,
// passing `give_up` is a time-out, while passing `complete_by` first ends the write as done
// with what went so far. A failing write gives its status and the count that went before.
io_result write_until(int fd, const std::uint8_t* data, std::size_t count,
                      monotonic_clock::time_point give_up,
                      std::optional<monotonic_clock::time_point> complete_by = std::nullopt);

// A device that is gone reports EIO, ENXIO or ENODEV; anything else is a plain failure.
io_status status_of_io_error(int error);

} // namespace communication::detail
