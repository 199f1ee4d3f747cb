#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "api/device_table.h"
#include "kvsdk.h"
#include "rbus/timing.h"
#include "reader/reader_peripherals.h"
#include "simulated_endpoints.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using report = std::array<int, 4>; // mode, current block, total blocks, error
using answer = kvsim::boot_loader::answer;

std::mutex reports_mutex;
std::vector<report> reports;

void record_progress(int mode, int current, int total, int error) {
    std::lock_guard lock(reports_mutex);
    reports.push_back({mode, current, total, error});
}

bytes image_of(std::size_t size) {
    bytes b(size);
    for (std::size_t n = 0; n < size; ++n)
        b[n] = static_cast<std::uint8_t>(n * 13 + 5);
    return b;
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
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
        folder = std::filesystem::temp_directory_path() /
                 ("kv_firmware_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~FirmwareUpdate() override {
        kv::set_timing({});
        std::filesystem::remove_all(folder);
    }

    std::string write_image(const bytes& image) {
        const auto path = (folder / "image.bin").string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path;
    }

    KV_RESULT update(const std::string& path) {
        return KV_UpdateFirmware(&endpoint, 0, path.c_str(), record_progress);
    }

    std::int32_t device_state() {
        const auto device = kv::devices().find_device(ET_SERIAL, line_name, 0, false);
        return device ? device->state() : -1;
    }

    static constexpr const char* line_name = "ttyFW0";
    kv::testing::simulated_endpoints sim;
    kvsim::simulated_bus& bus;
    kvsim::simulated_reader& reader;
    kvsim::boot_loader& boot;
    _KV_ENDPOINT endpoint;
    std::filesystem::path folder;
};

TEST_F(FirmwareUpdate, ImagesOfDifferentSizes) {
    const struct {
        std::size_t size;
        bool boot_loader_knows_size;
        std::vector<std::uint16_t> blocks;
        std::vector<report> progress;
    } rows[] = {
        {100, false, {0, 1, 2, 3}, {{0, 0, 4, 0}, {2, 4, 4, 0}}},
        {64, true, {0, 1}, {{0, 0, 2, 0}, {2, 2, 2, 0}}},
        {0, false, {0}, {{0, 0, 0, 0}, {2, 1, 0, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        reports.clear();
        boot.in_boot = false;
        boot.expected_size.reset();
        if (row.boot_loader_knows_size)
            boot.expected_size = row.size;
        const auto image = image_of(row.size);
        EXPECT_EQ(update(write_image(image)), KV_SUCCESS);
        EXPECT_EQ(boot.image(), image);
        EXPECT_EQ(boot.blocks_written(), row.blocks);
        EXPECT_EQ(reports, row.progress);
    }
}

TEST_F(FirmwareUpdate, ProgressEveryFiftyAcceptedBlocks) {
    boot.expected_size = 32 * 120;
    const auto image = image_of(32 * 120);
    EXPECT_EQ(update(write_image(image)), KV_SUCCESS);
    EXPECT_EQ(boot.image(), image);
    EXPECT_EQ(reports,
              (std::vector<report>{{0, 0, 120, 0}, {1, 50, 120, 0}, {1, 100, 120, 0}, {2, 120, 120, 0}}));
}

TEST_F(FirmwareUpdate, LeavesTheDeviceInBootModeAndItsLockFree) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    EXPECT_EQ(update(write_image(image_of(40))), KV_SUCCESS);
    EXPECT_EQ(device_state(), kv::state_boot);
    EXPECT_TRUE(boot.in_boot);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    EXPECT_EQ(device_state(), kv::state_ready);
}

TEST_F(FirmwareUpdate, BusyBootLoaderIsWaitedForWithoutCountingRetries) {
    boot.script = {answer::mode(1), answer::mode(1), answer::mode(1), answer::mode(1)};
    const auto image = image_of(70);
    EXPECT_EQ(update(write_image(image)), KV_SUCCESS);
    EXPECT_EQ(boot.state_queries(), 5u);
    EXPECT_EQ(boot.image(), image);
}

TEST_F(FirmwareUpdate, RefusedBlocksAreSentAgainUpToThreeTimes) {
    const auto image = image_of(100);
    const struct {
        const char* name;
        std::deque<answer> script;
        KV_RESULT result;
        std::vector<std::uint16_t> blocks;
        report last;
    } rows[] = {
        {"twice, then accepted",
         {answer::mode(0x0B, 0), answer::refuse(0x0A), answer::refuse(0x0A)},
         KV_SUCCESS,
         {0, 0, 0, 1, 2, 3},
         {2, 4, 4, 0}},
        {"three times",
         {answer::mode(0x0B, 0), answer::refuse(0x0A), answer::refuse(0x0A), answer::refuse(0x0A)},
         KV_FAIL,
         {0, 0, 0},
         {3, 1, 4, static_cast<int>(KV_FAIL)}},
        {"the last block once",
         {answer::mode(0x0B, 0), answer::mode(0x0B, 1), answer::mode(0x0B, 2), answer::mode(0x0B, 3),
          answer::refuse(0x0A, 3)},
         KV_SUCCESS,
         {0, 1, 2, 3, 3},
         {2, 4, 4, 0}},
        {"unknown answers",
         {answer::refuse(0x03), answer::refuse(0x03), answer::refuse(0x03)},
         KV_FAIL,
         {},
         {3, 1, 4, static_cast<int>(KV_FAIL)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reports.clear();
        boot.in_boot = false;
        boot.script = row.script;
        EXPECT_EQ(update(write_image(image)), row.result);
        EXPECT_EQ(boot.blocks_written(), row.blocks);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), row.last);
        if (row.result == KV_SUCCESS) {
            EXPECT_EQ(boot.image(), image);
        }
    }
}

TEST_F(FirmwareUpdate, ImageThatDoesNotFitEndsAtOnce) {
    for (const std::uint8_t code : {0x01, 0x02}) {
        reports.clear();
        boot.in_boot = false;
        boot.script = {answer::mode(0x0B, 0), answer::refuse(code, 0)};
        EXPECT_EQ(update(write_image(image_of(100))), KV_FIRMWARE_MISMATCH);
        EXPECT_EQ(boot.blocks_written(), (std::vector<std::uint16_t>{0}));
        EXPECT_EQ(reports.back(), (report{3, 1, 4, static_cast<int>(KV_FIRMWARE_MISMATCH)}));
    }
}

TEST_F(FirmwareUpdate, MissingFileTouchesNothing) {
    EXPECT_EQ(update((folder / "missing.bin").string()), KV_FILE_NOT_FOUND);
    EXPECT_EQ(KV_UpdateFirmware(&endpoint, 0, nullptr, record_progress), KV_FILE_NOT_FOUND);
    EXPECT_TRUE(reports.empty()) << "no callback";
    EXPECT_EQ(sim.writes(line_name), 0u);
    EXPECT_EQ(device_state(), -1) << "no device entry";
}

TEST_F(FirmwareUpdate, FailedSwitchToTheBootLoaderReleasesFileAndLock) {
    const auto path = write_image(image_of(100));
    const auto descriptors = open_descriptors();
    boot.refuse_enter = 0x01;
    EXPECT_EQ(update(path), KV_FIRMWARE_MISMATCH);
    EXPECT_EQ(reports, (std::vector<report>{{0, 0, 4, 0}})) << "no final callback";
    EXPECT_EQ(device_state(), kv::state_boot);
    EXPECT_EQ(open_descriptors(), descriptors) << "the image file is closed";
    EXPECT_TRUE(std::filesystem::remove(path));

    boot.refuse_enter.reset();
    reader.faults().silent = true;
    EXPECT_EQ(update(write_image(image_of(10))), KV_DEVICE_NOT_RESPONDING);
    EXPECT_EQ(open_descriptors(), descriptors);
    reader.faults().silent = false;
    EXPECT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS) << "the device lock was released";
}

} // namespace
