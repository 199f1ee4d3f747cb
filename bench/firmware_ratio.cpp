// The firmware update must keep the line busy. A 256 KiB image goes through KV_UpdateFirmware to
// the simulated boot loader on a pseudo-terminal, which answers at once, with the fixed restart
// wait set to zero. Just before each block frame goes out, one raw round trip of the same frame
// and its answer goes through the same pseudo-terminal with plain system calls (write, poll,
// read); the boot loader takes a block again as it took it the first time. So single blocks and
// single raw round trips alternate, and the time from one block frame to the next, less the raw
// round trip between them, is compared with the raw round trip.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "api/connection_table.h"
#include "communication/serial/serial_connection.h"
#include "kvsdk.h"
#include "ratio_sampling.h"
#include "raw_line.h"
#include "rbus/rbus_codec.h"
#include "rbus/timing.h"
#include "reader/reader_peripherals.h"

namespace {

constexpr std::size_t image_size = 256 * 1024;
constexpr std::size_t block_size = 32;
constexpr std::uint8_t boot_write_block = 11;
static_assert(image_size / block_size - kvbench::default_warm_up >= kvbench::min_rounds);

// The library's serial line, with a raw round trip of each block frame put in just before it.
class interleaving_line final : public communication::basic_connection {
public:
    interleaving_line(const std::string& path, int raw_fd) : line_(path), raw_(raw_fd) {}

    void lock() override { line_.lock(); }
    void unlock() override { line_.unlock(); }
    bool try_lock() override { return line_.try_lock(); }

    std::size_t write(const void* buffer, std::size_t count) override {
        const auto* frame = static_cast<const std::uint8_t*>(buffer);
        if (count < 2 || (frame[0] & 0x1Fu) != boot_write_block)
            return line_.write(buffer, count);
        raw_.round_trip(frame, count);
        return line_.write(buffer, count);
    }
    std::size_t read(void* buffer, std::size_t max, unsigned timeout_ms) override {
        return line_.read(buffer, max, timeout_ms);
    }
    std::size_t read_available(void* buffer, std::size_t max, unsigned timeout_ms) override {
        return line_.read_available(buffer, max, timeout_ms);
    }
    void purge(communication::purge_mode which) override { line_.purge(which); }
    void flush(int which) override { line_.flush(which); }

    std::uint8_t kind() const override { return line_.kind(); }
    std::string name() const override { return line_.name(); }
    void open() override { line_.open(); }
    void close() override { line_.close(); }
    bool is_open() const override { return line_.is_open(); }

    const kvbench::paired_samples& samples() const { return raw_.samples(); }
    bool raw_failed() const { return raw_.failed(); }

private:
    communication::serial_connection line_;
    kvbench::interleaved_round_trips raw_;
};

} // namespace

int main() {
    kvbench::simulated_line line;

    const auto path = std::filesystem::temp_directory_path() / "kv_firmware_ratio.bin";
    {
        std::vector<char> image(image_size);
        for (std::size_t n = 0; n < image.size(); ++n)
            image[n] = static_cast<char>(n * 7);
        std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    {
        const auto hold = line.bus.hold();
        auto& boot = kvsim::peripherals_of(line.reader).boot;
        boot.in_boot = false;
        boot.expected_size = image_size;
    }
    kv::timing no_waits;
    no_waits.boot_restart = std::chrono::milliseconds(0);
    kv::set_timing(no_waits);

    // Opened before the library takes the line for itself.
    const int raw_fd = line.open_raw();
    auto interleaved = std::make_shared<interleaving_line>(line.path(), raw_fd);
    kv::connections().set_factory(
        [&](std::uint8_t, const std::string&) -> kv::shared_connection { return interleaved; });

    const _KV_ENDPOINT endpoint{ET_SERIAL, line.path().c_str()};
    const auto result = KV_UpdateFirmware(&endpoint, 0, path.c_str(), nullptr);
    KV_CloseDevice(&endpoint, 0);
    kv::connections().clear();
    kv::connections().set_factory(nullptr);
    ::close(raw_fd);
    std::filesystem::remove(path);
    if (result != KV_SUCCESS) {
        std::printf("firmware update failed with %u\n", result);
        return 1;
    }
    if (interleaved->raw_failed()) {
        std::printf("the boot loader did not answer a raw block frame\n");
        return 1;
    }
    kvbench::print_comparison(
        {"raw round trip", "firmware block", "blocks / raw", kvbench::ratio_kind::pace, 0.95},
        interleaved->samples());
    return 0;
}
