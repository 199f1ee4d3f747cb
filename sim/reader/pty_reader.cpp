#include "reader/pty_reader.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kvsim {
namespace {

// A frame whose next byte does not come within this gap is abandoned.
constexpr int partial_frame_gap_ms = 50;

void write_all(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

} // namespace

pty_reader::pty_reader(simulated_bus& bus) : bus_(bus) {
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    path_ = name;
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { run(); });
}

pty_reader::~pty_reader() {
    unplug();
}

void pty_reader::stop() {
    if (!thread_.joinable())
        return;
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    thread_.join();
}

void pty_reader::unplug() {
    stop();
    for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void pty_reader::run() {
    std::uint8_t chunk[512];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int timeout = bus_.has_partial() ? partial_frame_gap_ms : -1;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        if (ready == 0) {
            bus_.drop_partial();
            continue;
        }
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto answer = bus_.feed(chunk, static_cast<std::size_t>(n));
        if (answer.bytes.empty())
            continue;
        if (answer.delay_ms != 0) {
            pollfd wake{wake_[0], POLLIN, 0};
            if (::poll(&wake, 1, static_cast<int>(answer.delay_ms)) > 0)
                return;
        }
        write_all(master_, answer.bytes.data(), answer.bytes.size());
    }
}

} // namespace kvsim
