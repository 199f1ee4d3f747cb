// The firmware update must cost little beyond its exchanges. A 256 KiB image goes to the
// simulated boot loader on a pseudo-terminal, answering at once, with the fixed restart
// waits set to zero; its blocks per second are printed beside plain rbus exchanges per
// second of the same block frames over the same line.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "communication/serial/serial_connection.h"
#include "kvsdk.h"
#include "rbus/exchange.h"
#include "rbus/timing.h"
#include "reader/pty_reader.h"
#include "reader/reader_peripherals.h"
#include "reader/simulated_bus.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::size_t image_size = 256 * 1024;
constexpr std::size_t block_size = 32;
constexpr int raw_rounds = 2000;

double raw_exchanges_per_second(const std::string& path) {
    communication::serial_connection connection(path);
    connection.open();
    kv::rbus::exchange(connection, nullptr, kv::rbus::rbus_message(0, 13), 1500); // enter the boot loader
    const std::vector<std::uint8_t> data(block_size, 0xA5);
    const auto start = clock_type::now();
    for (int n = 0; n < raw_rounds; ++n) {
        kv::rbus::rbus_message block(0, 11);
        block.put_u16(static_cast<std::uint16_t>(n)).put_bytes(data.data(), data.size());
        kv::rbus::exchange(connection, nullptr, block, 1500);
    }
    return raw_rounds / std::chrono::duration<double>(clock_type::now() - start).count();
}

} // namespace

int main() {
    kvsim::simulated_bus bus;
    auto& reader = bus.attach(0);
    kvsim::pty_reader line(bus);
    const double raw = raw_exchanges_per_second(line.path());

    const auto path = std::filesystem::temp_directory_path() / "kv_firmware_ratio.bin";
    {
        std::vector<char> image(image_size);
        for (std::size_t n = 0; n < image.size(); ++n)
            image[n] = static_cast<char>(n * 7);
        std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    {
        const auto hold = bus.hold();
        auto& boot = kvsim::peripherals_of(reader).boot;
        boot.in_boot = false;
        boot.expected_size = image_size;
    }
    kv::timing no_waits;
    no_waits.boot_restart = std::chrono::milliseconds(0);
    kv::set_timing(no_waits);

    const _KV_ENDPOINT endpoint{ET_SERIAL, line.path().c_str()};
    const auto start = clock_type::now();
    const auto result = KV_UpdateFirmware(&endpoint, 0, path.c_str(), nullptr);
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    std::filesystem::remove(path);
    if (result != KV_SUCCESS) {
        std::fprintf(stderr, "firmware update failed with %u\n", result);
        return 1;
    }
    const double blocks = static_cast<double>(image_size / block_size) / seconds;
    std::printf("raw exchanges     %8.1f per second\n", raw);
    std::printf("firmware blocks   %8.1f per second\n", blocks);
    std::printf("blocks / raw      %8.2f (goal at least 0.8)\n", blocks / raw);
    KV_CloseDevice(&endpoint, 0);
    return 0;
}
