// Firmware images of kinds only Windows has, and whether a failed update still holds the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "communication/owned_handle.h"
#include "firmware_fixture.h"
#include "kvsdk.h"

namespace {

using namespace kv::testing;
using communication::detail::owned_handle;

// Opened with no sharing, which fails while anyone else holds the file.
HANDLE open_exclusively(const std::filesystem::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

TEST_F(FirmwareUpdate, PipesDevicesAndLockedFilesAreRefusedBeforeTheReaderIsTouched) {
    // A pipe whose server never writes: an image read from it would never end.
    const std::filesystem::path pipe_name =
        "\\\\.\\pipe\\kv_firmware_" + std::to_string(::GetCurrentProcessId());
    const owned_handle pipe(::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr));
    ASSERT_NE(pipe.get(), INVALID_HANDLE_VALUE) << ::GetLastError();
    const auto locked = write_image(image_of(100));
    const owned_handle lock(open_exclusively(locked));
    ASSERT_NE(lock.get(), INVALID_HANDLE_VALUE) << ::GetLastError();
    expect_refused({
        {"named pipe without a writer", pipe_name.string(), KV_FILE_NOT_FOUND},
        {"character device", "NUL", KV_FILE_NOT_FOUND},
        {"file another program holds", locked, KV_FILE_NOT_FOUND},
    });
}

TEST_F(FirmwareUpdate, FailedSwitchToTheBootLoaderLeavesTheFileToOthers) {
    const auto path = write_image(image_of(100));
    boot.refuse_enter = 0x01;
    EXPECT_EQ(update(path), KV_FIRMWARE_MISMATCH);
    EXPECT_NE(owned_handle(open_exclusively(path)).get(), INVALID_HANDLE_VALUE) << "the image file is closed";

    boot.refuse_enter.reset();
    reader.faults().silent = true;
    EXPECT_EQ(update(path), KV_DEVICE_NOT_RESPONDING);
    EXPECT_NE(owned_handle(open_exclusively(path)).get(), INVALID_HANDLE_VALUE);
    reader.faults().silent = false;
    EXPECT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS) << "the device lock was released";
}

} // namespace
