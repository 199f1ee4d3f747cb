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
#include "exchange_sampling.h"
#include "raw_line.h"
#include "trace/capture_file.h"

int main() {
    kvbench::simulated_line line;
    const int fd = line.open_raw();
    communication::serial_connection connection(line.path());
    connection.open();
    const int status =
        kvbench::compare_exchange_with_raw(connection, [fd](const std::uint8_t* frame, std::size_t length) {
            return kvbench::raw_round_trip(fd, frame, length);
        });
    ::close(fd);
    if (status != 0)
        return status;
    const auto request = kvbench::identification_request();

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
