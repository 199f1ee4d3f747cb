// An exchange must end with the reply frame's last byte. This measures exchanges with a
// simulated reader on a pseudo-terminal against the raw round trip of the same bytes
// through the same pseudo-terminal with plain system calls, and prints their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "communication/serial/serial_connection.h"
#include "rbus/exchange.h"
#include "rbus/rbus_codec.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

using clock_type = std::chrono::steady_clock;
// Single round trips of both kinds alternate and their medians are compared, so load from
// elsewhere on the machine falls on both sides alike.
constexpr int rounds = 2000;
constexpr std::uint8_t get_info_ext = 15;
constexpr std::size_t reply_length = 16;

template <typename Work> double microseconds(Work&& work) {
    const auto start = clock_type::now();
    work();
    return std::chrono::duration<double, std::micro>(clock_type::now() - start).count();
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

int open_raw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

void raw_round_trip(int fd, const std::vector<std::uint8_t>& frame) {
    [[maybe_unused]] auto written = ::write(fd, frame.data(), frame.size());
    std::uint8_t reply[reply_length];
    std::size_t got = 0;
    while (got < reply_length) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
        const auto n = ::read(fd, reply + got, reply_length - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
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

    std::vector<double> raw, exchange;
    raw.reserve(rounds);
    exchange.reserve(rounds);
    for (int n = 0; n < rounds; ++n) {
        raw.push_back(microseconds([&] { raw_round_trip(fd, frame); }));
        exchange.push_back(microseconds([&] { kv::rbus::exchange(connection, nullptr, request, 1000); }));
    }
    ::close(fd);
    const double raw_us = median(raw);
    const double exchange_us = median(exchange);
    std::printf("raw round trip   %8.1f us (median of %d)\n", raw_us, rounds);
    std::printf("rbus exchange    %8.1f us (median of %d)\n", exchange_us, rounds);
    std::printf("exchange / raw   %8.2f (goal below 1.5)\n", exchange_us / raw_us);
    return 0;
}
