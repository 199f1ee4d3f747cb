// Files that hold captures or templates: readable and writable by their owner alone, whatever
// the folder would hand down. Windows only; include only from *_windows.cpp.
#pragma once

#include <windows.h>

#include <sddl.h>

namespace communication::detail {

// CreateFileW for writing with a protected DACL that grants the owner everything and nobody
// else anything; INVALID_HANDLE_VALUE with the system's error on failure.
inline HANDLE create_private_file(const wchar_t* path, DWORD disposition, DWORD share) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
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

} // namespace communication::detail
