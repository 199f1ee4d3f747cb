#include <cerrno>
#include <cstdint>
#include <unistd.h>

#include "events/wake_signal.h"

namespace kv::events {

// The handle is an eventfd (or anything that accepts an 8-byte write); a full or closed
// descriptor is the application's business, so failures are ignored.
void signal_wake_handle(wake_handle handle) noexcept {
    if (handle < 0)
        return;
    const std::uint64_t one = 1;
    while (::write(handle, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace kv::events
