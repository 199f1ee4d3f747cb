/*
 * Windows side of capture_output. open converts the UTF-8 path to wide text and passes it to the
 * communication helper that makes a private file. The handle is kept in native_ only when that
 * call succeeds, and a failure throws std::system_error built from GetLastError. is_open,
 * write_all and close all test native_, so they do nothing until open has succeeded.
 */
#include "trace/capture_output.h"

#include "communication/private_file.h"
#include "communication/wide_text.h"

#include <system_error>

namespace kv::trace {

struct capture_output::native {
    HANDLE file = INVALID_HANDLE_VALUE;
};

capture_output::capture_output() noexcept = default;

capture_output::~capture_output() {
    close();
}

void capture_output::open(const std::string& path) {
    close();
    // Not shared for writing: two traces into one file would interleave their blocks.
    const HANDLE file = communication::detail::create_private_file(
        communication::detail::wide_from_utf8(path).c_str(), CREATE_ALWAYS, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), path);
    native_ = std::make_unique<native>();
    native_->file = file;
}

void capture_output::write_all(std::string_view bytes) noexcept {
    if (!native_)
        return;
    communication::detail::write_all(native_->file, bytes.data(), bytes.size());
}

void capture_output::close() noexcept {
    if (!native_)
        return;
    ::CloseHandle(native_->file);
    // Resetting after CloseHandle makes a second close, or the destructor after close, return
    // early instead of closing the handle again.
    native_.reset();
}

bool capture_output::is_open() const noexcept {
    return native_ != nullptr;
}

} // namespace kv::trace
