// A reader at address 0 on a simulated line whose boot loader takes the images a test writes to
// a folder of its own, with the update's fixed waits shortened, and the helpers the firmware
// update suites share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "api/device_table.h"
#include "kvsdk.h"
#include "rbus/timing.h"
#include "reader/reader_peripherals.h"
#include "simulated_endpoints.h"
#include "test_folder.h"

namespace kv::testing {

using bytes = std::vector<std::uint8_t>;
using report = std::array<int, 4>; // mode, current block, total blocks, error

// What the progress callback was told, in order.
inline std::mutex reports_mutex;
inline std::vector<report> reports;

inline void record_progress(int mode, int current, int total, int error) {
    std::lock_guard lock(reports_mutex);
    reports.push_back({mode, current, total, error});
}

inline bytes image_of(std::size_t size) {
    bytes b(size);
    for (std::size_t n = 0; n < size; ++n)
        b[n] = static_cast<std::uint8_t>(n * 13 + 5);
    return b;
}

class FirmwareUpdate : public ::testing::Test {
protected:
    FirmwareUpdate()
        : bus(sim.line(line_name)), reader(bus.attach(0)), boot(kvsim::peripherals_of(reader).boot),
          endpoint(sim.endpoint(line_name)) {
        kv::timing fast;
        fast.boot_restart = std::chrono::milliseconds(0);
        fast.boot_busy_wait = std::chrono::milliseconds(1);
        kv::set_timing(fast);
        reports.clear();
    }
    ~FirmwareUpdate() override { kv::set_timing({}); }

    std::string write_image(const bytes& image) {
        const auto path = (folder / "image.bin").string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path;
    }

    KV_RESULT update(const std::string& path) {
        return KV_UpdateFirmware(&endpoint, 0, path.c_str(), record_progress);
    }

    // Nothing may reach the reader for an image that is refused.
    void expect_untouched() {
        EXPECT_TRUE(reports.empty()) << "no callback";
        EXPECT_EQ(sim.writes(line_name), 0u);
        EXPECT_TRUE(reader.commands_seen().empty());
        EXPECT_FALSE(boot.in_boot);
    }

    std::int32_t device_state() {
        const auto device = kv::devices().find_device(ET_SERIAL, line_name, 0, false);
        return device ? device->state() : -1;
    }

    // An image file the library must refuse before it sends anything.
    struct refused_image {
        const char* what;
        std::string path;
        KV_RESULT result;
    };

    void expect_refused(const std::vector<refused_image>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            EXPECT_EQ(update(row.path), row.result);
            expect_untouched();
            EXPECT_EQ(device_state(), -1) << "no device entry";
        }
    }

    static constexpr const char* line_name = "ttyFW0";
    kv::testing::simulated_endpoints sim;
    kvsim::simulated_bus& bus;
    kvsim::simulated_reader& reader;
    kvsim::boot_loader& boot;
    _KV_ENDPOINT endpoint;
    test_folder scratch{"kv_firmware"};
    const std::filesystem::path& folder = scratch.path();
};

} // namespace kv::testing
