// A pseudo-terminal standing in for a serial line or a device node: the code under test
// opens the slave path, the test plays the device on the master.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace communication::testing {

// Opens a terminal device (a pseudo-terminal's slave, a serial port) raw, as a program at the far
// end of the line would; the caller closes the descriptor.
int open_raw(const std::string& path);

class pty_pair {
public:
    // Both sides raw, so bytes pass unchanged in either direction.
    pty_pair();
    ~pty_pair();
    pty_pair(const pty_pair&) = delete;
    pty_pair& operator=(const pty_pair&) = delete;

    const std::string& slave_path() const { return slave_path_; }
    // The test's own descriptor of the slave; keeps the line up and lets tests inspect its settings.
    int slave_fd() const { return slave_fd_; }

    void write_master(const std::vector<std::uint8_t>& bytes);
    // Whatever arrives on the master until `count` bytes are in or `timeout` passes.
    std::vector<std::uint8_t> read_master(std::size_t count, std::chrono::milliseconds timeout);
    // Hangs the line up: the slave side sees the device vanish.
    void close_master();

private:
    int master_fd_ = -1;
    int slave_fd_ = -1;
    std::string slave_path_;
};

} // namespace communication::testing
