// Tells an application that an event is waiting, through the handle it gave when it
// subscribed.
#pragma once

#include "kvsdk.h"

namespace kv::events {

// An eventfd on Linux (negative: none), an event object on Windows (null: none).
using wake_handle = KV_WAKE_HANDLE;

void signal_wake_handle(wake_handle handle) noexcept;

} // namespace kv::events
