#include "api/replaced_file.h"

#include "communication/private_file.h"
#include "communication/wide_text.h"

#include <string>

namespace kv {

namespace {

// A name beside `path` that nothing else holds: CREATE_NEW fails on an existing one.
HANDLE create_temporary(const std::wstring& path, std::wstring& temporary) {
    const DWORD seed = ::GetCurrentProcessId() ^ ::GetTickCount();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = path + L"." + std::to_wstring(seed + attempt * 7919u) + L".tmp";
        const HANDLE file = communication::detail::create_private_file(temporary.c_str(), CREATE_NEW, 0);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

KV_RESULT replace_file(const char* path, const std::uint8_t* data, std::size_t size) {
    const std::wstring target = communication::detail::wide_from_utf8(path);
    std::wstring temporary;
    const HANDLE file = create_temporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE)
        return KV_FILE_NOT_FOUND;
    // Flushed before the rename, so a crash cannot leave an empty file under the final name.
    const bool written = communication::detail::write_all(file, data, size) && ::FlushFileBuffers(file);
    if (!::CloseHandle(file) || !written) {
        ::DeleteFileW(temporary.c_str());
        return KV_FAIL;
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temporary.c_str());
        return KV_FILE_NOT_FOUND;
    }
    return KV_SUCCESS;
}

} // namespace kv
