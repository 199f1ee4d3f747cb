// An exchange must end with the reply frame's last byte. This measures exchanges with a
// simulated reader on a pseudo-terminal against the raw round trip of the same bytes
// through the same pseudo-terminal with plain system calls, and prints their ratio.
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
constexpr int rounds = 300;
constexpr std::uint8_t get_info_ext = 15;

double exchange_us(const std::string& path) {
    communication::serial_connection line(path);
    line.open();
    const kv::rbus::rbus_message request(0, get_info_ext);
    kv::rbus::exchange(line, nullptr, request, 1000); // warm-up
    const auto start = clock_type::now();
    for (int n = 0; n < rounds; ++n)
        kv::rbus::exchange(line, nullptr, request, 1000);
    return std::chrono::duration<double, std::micro>(clock_type::now() - start).count() / rounds;
}

double raw_us(const std::string& path, std::size_t reply_length) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    const auto frame = kv::rbus::encode(kv::rbus::rbus_message(0, get_info_ext), nullptr);
    std::vector<std::uint8_t> reply(reply_length);
    const auto round_trip = [&] {
        [[maybe_unused]] auto written = ::write(fd, frame.data(), frame.size());
        std::size_t got = 0;
        while (got < reply_length) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 1000);
            const auto n = ::read(fd, reply.data() + got, reply_length - got);
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
    };
    round_trip();
    const auto start = clock_type::now();
    for (int n = 0; n < rounds; ++n)
        round_trip();
    const double us = std::chrono::duration<double, std::micro>(clock_type::now() - start).count() / rounds;
    ::close(fd);
    return us;
}

} // namespace

int main() {
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::pty_reader line(bus);
    const double raw = raw_us(line.path(), 16);
    const double exchange = exchange_us(line.path());
    std::printf("raw round trip   %8.1f us\n", raw);
    std::printf("rbus exchange    %8.1f us\n", exchange);
    std::printf("exchange / raw   %8.2f (goal below 1.5)\n", exchange / raw);
    return 0;
}
