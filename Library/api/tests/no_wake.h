// The wake handle that asks for none: a negative descriptor where the handle is an eventfd, a
// null event object where it is a HANDLE.
#pragma once

#include <type_traits>

#include "kvsdk.h"

namespace kv::testing {

template <typename Handle> constexpr Handle no_wake_of() {
    if constexpr (std::is_pointer_v<Handle>)
        return nullptr;
    else
        return Handle{-1};
}

inline constexpr KV_WAKE_HANDLE no_wake = no_wake_of<KV_WAKE_HANDLE>();

} // namespace kv::testing
