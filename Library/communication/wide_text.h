// UTF-8 text handed to the Windows system interfaces, which take UTF-16; include only from
// *_windows.cpp.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace communication::detail {

// Invalid UTF-8 becomes U+FFFD, as the system converts it.
inline std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

} // namespace communication::detail
