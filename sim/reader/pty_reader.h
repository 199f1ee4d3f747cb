// A simulated line on a pseudo-terminal: the master's side is driven by a thread that
// answers as the readers on the bus would; the library opens the slave as a real tty.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "reader/simulated_bus.h"

namespace kvsim {

class pty_reader {
public:
    explicit pty_reader(simulated_bus& bus);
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

    simulated_bus& bus_;
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up between users
    int wake_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;
};

} // namespace kvsim
