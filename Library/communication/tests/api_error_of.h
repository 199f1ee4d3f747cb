// The api_error that an action raises; a test failure when it raises none.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "errors/api_error.h"

namespace communication::testing {

inline kv::errors::api_error api_error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const kv::errors::api_exception& e) {
        return static_cast<kv::errors::api_error>(e.code().value());
    }
    ADD_FAILURE() << "no api_exception";
    return kv::errors::api_error::success;
}

} // namespace communication::testing
