#include "api/firmware_image.h"

#include <windows.h>

#include <array>

#include "communication/wide_text.h"
#include "rbus/firmware_update.h"

namespace kv {

namespace {

class file_handle {
public:
    explicit file_handle(HANDLE handle) noexcept : handle_(handle) {}
    ~file_handle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;
    HANDLE get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

// Reads until the end of the file, or until one byte more than an image may have.
bool read_capped(HANDLE file, std::vector<std::uint8_t>& into) {
    std::array<std::uint8_t, 64 * 1024> chunk{};
    while (into.size() <= rbus::max_firmware_image_size) {
        DWORD n = 0;
        if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr))
            return false;
        if (n == 0)
            return true;
        into.insert(into.end(), chunk.begin(), chunk.begin() + n);
    }
    return true;
}

} // namespace

firmware_image load_firmware_image(const char* path) {
    const file_handle file(::CreateFileW(communication::detail::wide_from_utf8(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return {KV_FILE_NOT_FOUND, {}};
    // Pipes, consoles and devices are refused before they are read: only a file on a disk.
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {KV_FILE_NOT_FOUND, {}};

    firmware_image image;
    if (!read_capped(file.get(), image.bytes))
        return {KV_FILE_NOT_FOUND, {}};
    if (image.bytes.empty() || image.bytes.size() > rbus::max_firmware_image_size)
        return {KV_INVALID_ARGUMENT, {}};
    return image;
}

} // namespace kv
