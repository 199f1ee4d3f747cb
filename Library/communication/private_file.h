// Files that hold captures or templates: readable and writable by their owner alone, whatever
// the folder would hand down. Windows only; include only from *_windows.cpp.
#pragma once

#include <windows.h>

#include <sddl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace communication::detail {

// "D:P(A;;FA;;;<the process user's SID>)": a protected DACL granting that user everything and
// nobody else anything. Empty when the user cannot be told.
inline std::wstring owner_only_dacl() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool known = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    LPWSTR sid = nullptr;
    if (!known || !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
        return {};
    std::wstring dacl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    return dacl;
}

// CreateFileW for writing with the owner-only DACL; INVALID_HANDLE_VALUE with the system's
// error on failure. Nothing is created when the DACL cannot be made.
inline HANDLE create_private_file(const wchar_t* path, DWORD disposition, DWORD share) {
    const std::wstring dacl = owner_only_dacl();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (dacl.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl.c_str(), SDDL_REVISION_1,
                                                                                &descriptor, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const HANDLE file =
        ::CreateFileW(path, GENERIC_WRITE, share, &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(error);
    return file;
}

// Writes all `size` bytes to a synchronous handle; false at the first write that fails or
// moves nothing.
inline bool write_all(HANDLE file, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace communication::detail
