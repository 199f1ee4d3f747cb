#include <windows.h>

#include "events/wake_signal.h"

namespace kv::events {

// The handle is the application's event object; a handle it closed is its own business.
void signal_wake_handle(wake_handle handle) noexcept {
    if (handle == nullptr)
        return;
    ::SetEvent(handle);
}

} // namespace kv::events
