// The raw side of the ratio programs: the far end of a simulated line opened raw, and a round trip
// of a frame with nothing but write, poll and read, ending with the frame the answer announces.
// Programs whose own side runs on its own (a loader, a firmware update) put one raw round trip
// between two of its steps and pair the two times.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <optional>
#include <string>

#include "communication/tests/pty_pair.h"
#include "ratio_sampling.h"
#include "rbus/rbus_codec.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace kvbench {

using communication::testing::open_raw;

// The line every ratio program measures: a simulated reader at address 0 on a pseudo-terminal.
struct simulated_line {
    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader = bus.attach(0);
    kvsim::pty_reader pty{bus};

    const std::string& path() const { return pty.path(); }
    // The line's far end opened raw, for the plain round trips; the caller closes it.
    int open_raw() const { return kvbench::open_raw(pty.path()); }
};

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

// Raw round trips put between the steps of the measured side: each is paired with the time the
// measured side took from the end of the previous one to its start.
class interleaved_round_trips {
public:
    explicit interleaved_round_trips(int fd) : fd_(fd) {}

    void round_trip(const std::uint8_t* frame, std::size_t length) {
        const auto entered = sample_clock::now();
        // After a failure the result is known; the rest of the run need not wait for answers.
        failed_ = failed_ || !raw_round_trip(fd_, frame, length);
        const auto done = sample_clock::now();
        if (left_)
            samples_.add(microseconds(done - entered), microseconds(entered - *left_));
        left_ = done;
    }

    const paired_samples& samples() const { return samples_; }
    bool failed() const { return failed_; }

private:
    int fd_;
    std::optional<sample_clock::time_point> left_;
    paired_samples samples_;
    bool failed_ = false;
};

} // namespace kvbench
