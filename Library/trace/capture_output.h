// The file a capture goes to: created for its owner alone, written a whole block per call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kv::trace {

// Why a capture's name was refused, beside the system's own errors.
enum class capture_error { not_regular_file = 1 };

class capture_error_category_type : public std::error_category {
public:
    const char* name() const noexcept override { return "capture"; }
    std::string message(int) const override { return "not a regular file (a FIFO, device or socket)"; }
};

inline const std::error_category& capture_error_category() noexcept {
    static const capture_error_category_type category;
    return category;
}

inline std::error_code make_error_code(capture_error e) noexcept {
    return {static_cast<int>(e), capture_error_category()};
}

} // namespace kv::trace

template <> struct std::is_error_code_enum<kv::trace::capture_error> : std::true_type {};

namespace kv::trace {

class capture_output {
public:
    capture_output() noexcept;
    ~capture_output();
    capture_output(const capture_output&) = delete;
    capture_output& operator=(const capture_output&) = delete;

    // Makes `path` (UTF-8) a new file readable by its owner only, replacing a file or link of
    // that name without writing through it; throws std::system_error when it cannot, with
    // capture_error::not_regular_file for a FIFO, device or socket at the name.
    void open(const std::string& path);
    // Writes all of `bytes`, or stops at the first failure: a trace never stops the caller.
    void write_all(std::string_view bytes) noexcept;
    void close() noexcept;
    bool is_open() const noexcept;

private:
    struct native;
    std::unique_ptr<native> native_;
};

} // namespace kv::trace
