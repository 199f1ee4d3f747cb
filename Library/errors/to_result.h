// The one place where an internal error becomes a C result code.
#pragma once

#include "errors/api_error.h"
#include "kvsdk.h"

namespace kv::errors {

// Only the numeric value counts, whatever the category.
KV_RESULT to_result(std::uint32_t value) noexcept;
inline KV_RESULT to_result(api_error e) noexcept {
    return to_result(static_cast<std::uint32_t>(e));
}
inline KV_RESULT to_result(const std::error_code& ec) noexcept {
    return to_result(static_cast<std::uint32_t>(ec.value()));
}

} // namespace kv::errors
