#include "rbus/timing.h"

#include <mutex>
#include <thread>

namespace kv {

namespace {

std::mutex& timing_mutex() {
    static std::mutex m;
    return m;
}

timing& stored_timing() {
    static timing t;
    return t;
}

} // namespace

timing current_timing() noexcept {
    std::lock_guard lock(timing_mutex());
    return stored_timing();
}

void set_timing(const timing& t) noexcept {
    std::lock_guard lock(timing_mutex());
    stored_timing() = t;
}

void pause_for(std::chrono::milliseconds wait) {
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);
}

} // namespace kv
