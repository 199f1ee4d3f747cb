// Firmware images of kinds only Linux has, and the descriptors a failed update leaves open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "firmware_fixture.h"
#include "kvsdk.h"

namespace {

using namespace kv::testing;

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(FirmwareUpdate, SpecialFilesAreRefusedBeforeTheReaderIsTouched) {
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expect_refused({
        {"FIFO without a writer", fifo.string(), KV_FILE_NOT_FOUND},
        {"endless device", "/dev/zero", KV_FILE_NOT_FOUND},
        // A regular file whose first read fails (address 0 is never mapped).
        {"read fails", "/proc/self/mem", KV_FILE_NOT_FOUND},
    });
}

TEST_F(FirmwareUpdate, UnreadableImageIsRefusedBeforeTheReaderIsTouched) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const auto path = write_image(image_of(100));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_EQ(update(path), KV_FILE_NOT_FOUND);
    expect_untouched();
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
