// A Windows handle closed when its owner goes. Windows only; include only from *_windows.cpp.
#pragma once

#include <windows.h>

namespace communication::detail {

class owned_handle {
public:
    explicit owned_handle(HANDLE handle) noexcept : handle_(handle) {}
    ~owned_handle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr)
            ::CloseHandle(handle_);
    }
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;

    HANDLE get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

} // namespace communication::detail
