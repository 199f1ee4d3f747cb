// Tells an application that an event is waiting, through the handle it gave when it
// subscribed.
#pragma once

namespace kv::events {

// Negative handles mean none.
using wake_handle = int;

void signal_wake_handle(wake_handle handle) noexcept;

} // namespace kv::events
