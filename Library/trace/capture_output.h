// The file a capture goes to: created for its owner alone, written a whole block per call.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kv::trace {

class capture_output {
public:
    capture_output() noexcept;
    ~capture_output();
    capture_output(const capture_output&) = delete;
    capture_output& operator=(const capture_output&) = delete;

    // Creates or truncates `path` (UTF-8); throws std::system_error when it cannot.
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
