#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware_fixture.h"
#include "kvsdk.h"
#include "rbus/timing.h"

namespace {

using namespace kv::testing;
using answer = kvsim::boot_loader::answer;

TEST_F(FirmwareUpdate, ImagesOfDifferentSizes) {
    const struct {
        std::size_t size;
        bool boot_loader_knows_size;
        std::vector<std::uint16_t> blocks;
        std::vector<report> progress;
    } rows[] = {
        {100, false, {0, 1, 2, 3}, {{0, 0, 4, 0}, {2, 4, 4, 0}}},
        {64, true, {0, 1}, {{0, 0, 2, 0}, {2, 2, 2, 0}}},
        // Whole blocks end with an empty one when the boot loader does not know the size.
        {64, false, {0, 1, 2}, {{0, 0, 2, 0}, {2, 3, 2, 0}}},
        {1, false, {0}, {{0, 0, 1, 0}, {2, 1, 1, 0}}},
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

TEST_F(FirmwareUpdate, HostileImagesAreRefusedBeforeTheReaderIsTouched) {
    const auto empty = write_image({});
    const auto too_long = (folder / "too_long.bin").string();
    std::filesystem::copy_file(write_image(image_of(32 * 0x10000 + 1)), too_long);
    expect_refused({
        {"missing", (folder / "missing.bin").string(), KV_FILE_NOT_FOUND},
        {"directory", folder.string(), KV_FILE_NOT_FOUND},
        {"empty", empty, KV_INVALID_ARGUMENT},
        {"one byte beyond 65536 blocks", too_long, KV_INVALID_ARGUMENT},
    });
}

TEST_F(FirmwareUpdate, SixtyFiveThousandFiveHundredThirtySixBlocksGoThroughWhole) {
    // The boot loader does not know the size: after the last block its 16-bit index wraps to 0,
    // which must not send the image round again.
    const auto image = image_of(32 * 0x10000);
    EXPECT_EQ(update(write_image(image)), KV_SUCCESS);
    EXPECT_TRUE(boot.image() == image);
    EXPECT_EQ(boot.blocks_written().size(), 0x10000u);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (report{2, 0x10000, 0x10000, 0}));
}

TEST_F(FirmwareUpdate, FaultyPeersEndInFailureNeverInSuccess) {
    kv::timing t = kv::current_timing();
    t.boot_busy_limit = std::chrono::milliseconds(200);
    kv::set_timing(t);
    const auto image = image_of(100);
    const struct {
        const char* what;
        void (*fault)(kvsim::simulated_reader&, kvsim::boot_loader&);
        KV_RESULT result;
        // The simulated loader keeps blocks its scripted answers accept, even where those answers
        // never tell the library so.
        bool loader_kept_all = false;
    } rows[] = {
        {"busy forever", [](auto&, auto& b) { b.busy_forever = true; }, KV_FAIL},
        {"busy forever after the first block",
         [](auto&, auto& b) {
             b.busy_forever = false;
             b.script = {answer::mode(0x0B, 0)};
             b.script.insert(b.script.end(), 100000, answer::mode(1));
         },
         KV_FAIL},
        {"every frame CRC corrupt", [](auto& r, auto&) { r.faults().corrupt_frame_crc = true; },
         KV_COMMUNICATION_ERROR},
        {"asks for the block just sent forever",
         [](auto&, auto& b) { b.script.assign(100000, answer::mode(0x0B, 1)); }, KV_FAIL},
        {"asks for the final block again forever",
         [](auto&, auto& b) {
             b.script = {answer::mode(0x0B, 0), answer::mode(0x0B, 1), answer::mode(0x0B, 2),
                         answer::mode(0x0B, 3)};
             b.script.insert(b.script.end(), 100000, answer::mode(0x0B, 3));
         },
         KV_FAIL, true},
        {"asks for a block beyond the image",
         [](auto&, auto& b) {
             b.script = {answer::mode(0x0B, 0), answer::mode(0x0B, 4)};
         },
         KV_FIRMWARE_MISMATCH},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reports.clear();
        boot.in_boot = false;
        boot.busy_forever = false;
        boot.script.clear();
        reader.faults() = {};
        row.fault(reader, boot);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(update(write_image(image)), row.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(boot.complete(), row.loader_kept_all);
        for (const auto& r : reports)
            EXPECT_NE(r[0], STAGE_COMPLETE);
    }
}

TEST_F(FirmwareUpdate, FinalBlockCountsOnlyOnceTheBootLoaderTookIt) {
    // The answer to the final block is lost; the boot loader then still asks for it.
    boot.script = {answer::mode(0x0B, 0), answer::mode(0x0B, 1), answer::mode(0x0B, 2), answer::mode(0x0B, 3),
                   answer::refuse(0x03, 3)};
    const auto image = image_of(100);
    EXPECT_EQ(update(write_image(image)), KV_SUCCESS);
    EXPECT_EQ(boot.blocks_written(), (std::vector<std::uint16_t>{0, 1, 2, 3, 3}));
    EXPECT_TRUE(boot.complete());
    EXPECT_EQ(boot.image(), image);
}

} // namespace
