#include "api/firmware_image.h"

#include <windows.h>

#include "communication/owned_handle.h"
#include "communication/wide_text.h"

namespace kv {

firmware_image load_firmware_image(const char* path) {
    const communication::detail::owned_handle file(
        ::CreateFileW(communication::detail::wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return {KV_FILE_NOT_FOUND, {}};
    // Pipes, consoles and devices are refused before they are read: only a file on a disk.
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {KV_FILE_NOT_FOUND, {}};

    return read_firmware_image([&file](std::uint8_t* buffer, std::size_t size) -> long {
        DWORD n = 0;
        return ::ReadFile(file.get(), buffer, static_cast<DWORD>(size), &n, nullptr) ? static_cast<long>(n)
                                                                                     : -1;
    });
}

} // namespace kv
