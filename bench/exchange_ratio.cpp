// An exchange must cost no more than the raw round trip of its bytes. This measures rbus
// exchanges with a simulated reader on a pseudo-terminal against the raw round trip of the
// same bytes through the same pseudo-terminal with plain system calls: write, poll, read.
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "communication/serial/serial_connection.h"
#include "ratio_sampling.h"
#include "rbus/exchange.h"
#include "rbus/rbus_codec.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

constexpr std::uint8_t get_info_ext = 15;
constexpr std::size_t reply_length = 16;

int open_raw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

bool raw_round_trip(int fd, const std::vector<std::uint8_t>& frame) {
    if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return false;
    std::uint8_t reply[reply_length];
    std::size_t got = 0;
    while (got < reply_length) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const auto n = ::read(fd, reply + got, reply_length - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main() {
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::pty_reader line(bus);
    const int fd = open_raw(line.path());
    communication::serial_connection connection(line.path());
    connection.open();
    const kv::rbus::rbus_message request(0, get_info_ext);
    const auto frame = kv::rbus::encode(request, nullptr);

    bool raw_failed = false;
    const auto samples = kvbench::sample_alternating(
        kvbench::min_rounds, kvbench::default_warm_up,
        [&] { raw_failed = !raw_round_trip(fd, frame) || raw_failed; },
        [&] { kv::rbus::exchange(connection, nullptr, request, 1000); });
    ::close(fd);
    if (raw_failed) {
        std::printf("the simulated reader did not answer a raw frame\n");
        return 1;
    }
    kvbench::print_comparison(
        {"raw round trip", "rbus exchange", "exchange / raw", kvbench::ratio_kind::slowdown, 1.1}, samples);
    return 0;
}
