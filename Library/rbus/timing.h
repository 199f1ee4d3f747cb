// The fixed waits of the firmware update and the fingerprint operations, in one place.
// The values are the product's; tests shorten them through set_timing, which the C
// interface does not offer.
#pragma once

#include <chrono>

namespace kv {

struct timing {
    // The reader restarts into (or out of) its boot loader.
    std::chrono::milliseconds boot_restart{3000};
    // Between state queries while the boot loader is busy.
    std::chrono::milliseconds boot_busy_wait{50};
    // How long the boot loader may answer "busy" without a break before the update fails.
    std::chrono::milliseconds boot_busy_limit{60000};
    // Between reads of the fingerprint module's responses and template chunks.
    std::chrono::milliseconds fingerprint_poll{50};
    // How long an enrolment may take before it fails.
    std::chrono::milliseconds enrolment_limit{10000};
    // How long a read of the enrolment waits for the module to announce the template.
    std::chrono::milliseconds template_wait_limit{10000};
};

timing current_timing() noexcept;
void set_timing(const timing& t) noexcept;

// Sleeps for `wait` (nothing for zero).
void pause_for(std::chrono::milliseconds wait);

} // namespace kv
