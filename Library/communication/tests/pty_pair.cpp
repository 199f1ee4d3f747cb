#include "communication/tests/pty_pair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace communication::testing {

namespace {

void make_raw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        throw std::system_error(errno, std::generic_category(), "tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        throw std::system_error(errno, std::generic_category(), "tcsetattr");
}

} // namespace

int open_raw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path);
    try {
        make_raw(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

pty_pair::pty_pair() {
    char name[128] = {};
    if (openpty(&master_fd_, &slave_fd_, name, nullptr, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    slave_path_ = name;
    make_raw(slave_fd_);
    make_raw(master_fd_);
}

pty_pair::~pty_pair() {
    close_master();
    if (slave_fd_ >= 0)
        ::close(slave_fd_);
}

void pty_pair::write_master(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "write to pty master");
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> pty_pair::read_master(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{master_fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(master_fd_, buffer, std::min(sizeof buffer, count - received.size()));
        if (n <= 0)
            break;
        received.insert(received.end(), buffer, buffer + n);
    }
    return received;
}

void pty_pair::close_master() {
    if (master_fd_ >= 0) {
        ::close(master_fd_);
        master_fd_ = -1;
    }
}

} // namespace communication::testing
