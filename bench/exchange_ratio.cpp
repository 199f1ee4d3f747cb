// An exchange must cost no more than the raw round trip of its bytes. This measures rbus
// exchanges with a simulated reader on a pseudo-terminal against the raw round trip of the
// same bytes through the same pseudo-terminal with plain system calls: write, poll, read.
// Then the same exchange with the frame trace off and on, alternating: what tracing costs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "communication/serial/serial_connection.h"
#include "ratio_sampling.h"
#include "raw_line.h"
#include "rbus/exchange.h"
#include "rbus/rbus_codec.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"
#include "trace/capture_file.h"

namespace {

constexpr std::uint8_t get_info_ext = 15;

} // namespace

int main() {
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::pty_reader line(bus);
    const int fd = kvbench::open_raw(line.path());
    communication::serial_connection connection(line.path());
    connection.open();
    const kv::rbus::rbus_message request(0, get_info_ext);
    const auto frame = kv::rbus::encode(request, nullptr);

    bool raw_failed = false;
    const auto samples = kvbench::sample_alternating(
        kvbench::min_rounds, kvbench::default_warm_up,
        [&] { raw_failed = !kvbench::raw_round_trip(fd, frame.data(), frame.size()) || raw_failed; },
        [&] { kv::rbus::exchange(connection, nullptr, request, 1000); });
    ::close(fd);
    if (raw_failed) {
        std::printf("the simulated reader did not answer a raw frame\n");
        return 1;
    }
    kvbench::print_comparison(
        {"raw round trip", "rbus exchange", "exchange / raw", kvbench::ratio_kind::slowdown, 1.1}, samples);

    // Every traced exchange writes two packets to the file: the figure includes those writes.
    char directory[] = "/tmp/kvbench-trace-XXXXXX";
    if (::mkdtemp(directory) == nullptr) {
        std::printf("no directory for the capture\n");
        return 1;
    }
    const std::string path = std::string(directory) + "/exchange.pcapng";
    {
        kv::trace::capture_file capture(path, false);
        const auto traced = kvbench::sample_alternating(
            kvbench::min_rounds, kvbench::default_warm_up,
            [&] { kv::rbus::exchange(connection, nullptr, request, 1000); },
            [&] {
                kv::trace::swap_active(&capture);
                kv::rbus::exchange(connection, nullptr, request, 1000);
                kv::trace::swap_active(nullptr);
            });
        std::printf("\n");
        kvbench::print_comparison(
            {"tracing off", "tracing on", "on / off", kvbench::ratio_kind::slowdown, 1.5}, traced);
    }
    ::unlink(path.c_str());
    ::rmdir(directory);
    return 0;
}
