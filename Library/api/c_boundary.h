// Every exported function runs its body through `guarded`: whatever is raised inside
// becomes a result code here, and nothing else crosses the C boundary.
#pragma once

#include <exception>

#include "errors/api_error.h"
#include "errors/to_result.h"
#include "kvsdk.h"

namespace kv {

template <typename Body> KV_RESULT guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return errors::to_result(
            errors::api_error_of(std::current_exception()).value_or(errors::api_error::fail));
    }
}

} // namespace kv
