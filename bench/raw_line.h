// The raw side of the ratio programs: the far end of a simulated line opened raw, and a round trip
// of a frame with nothing but write, poll and read, ending with the frame the answer announces.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "communication/tests/pty_pair.h"
#include "rbus/rbus_codec.h"

namespace kvbench {

using communication::testing::open_raw;

inline bool raw_round_trip(int fd, const std::uint8_t* frame, std::size_t length) {
    if (::write(fd, frame, length) != static_cast<ssize_t>(length))
        return false;
    std::uint8_t answer[kv::rbus::max_frame];
    std::size_t got = 0;
    while (got < 2 || got < kv::rbus::frame_length(answer[1])) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const auto n = ::read(fd, answer + got, sizeof answer - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace kvbench
