// A simulated line on a pseudo-terminal: the master's side is driven by a thread that
// answers as the readers on the bus would; the library opens the slave as a real tty.
// In report mode it plays a USB reader behind a fake hidraw node: it takes output reports
// (report id 0 and 64 data bytes) and answers in 64-byte input reports, zero-padded.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "reader/simulated_bus.h"

namespace kvsim {

class pty_reader {
public:
    enum class framing { byte_stream, hid_reports };
    explicit pty_reader(simulated_bus& bus, framing mode = framing::byte_stream);
    ~pty_reader();
    pty_reader(const pty_reader&) = delete;
    pty_reader& operator=(const pty_reader&) = delete;

    // Path of the slave side, e.g. /dev/pts/5.
    const std::string& path() const noexcept { return path_; }
    // Closes the master: the slave's next read or write fails as on an unplugged adapter.
    void unplug();

private:
    void run();
    void stop();
    simulated_bus::output take(const std::uint8_t* bytes, std::size_t length);
    simulated_bus::output take_reports(const std::uint8_t* bytes, std::size_t length);
    void send(const std::vector<std::uint8_t>& bytes);

    simulated_bus& bus_;
    framing mode_;
    std::vector<std::uint8_t> report_; // output report being received
    std::size_t frame_remaining_ = 0;  // bytes of a frame still to come in later reports
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up between users
    int wake_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;
};

} // namespace kvsim
