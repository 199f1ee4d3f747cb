// The event listener must sleep until its next poll falls due instead of waking in a
// tight loop. One subscribed reader on a pseudo-terminal answers at once; over 10 s this
// prints the listener thread's wake-ups, status polls and CPU time.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "api/connection_key.h"
#include "events/subscription_table.h"
#include "kvsdk.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

constexpr auto span = std::chrono::seconds(10);

double cpu_seconds(pthread_t thread) {
    clockid_t clock{};
    timespec t{};
    if (::pthread_getcpuclockid(thread, &clock) != 0 || ::clock_gettime(clock, &t) != 0)
        return -1;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main() {
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::pty_reader line(bus);
    const _KV_ENDPOINT endpoint{ET_SERIAL, line.path().c_str()};
    std::uint32_t handle = 0;
    if (KV_InitDevice(&endpoint, 0) != KV_SUCCESS ||
        KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, -1) != KV_SUCCESS) {
        std::fprintf(stderr, "cannot subscribe to the simulated reader\n");
        return 1;
    }
    std::shared_ptr<kv::events::event_listener> listener;
    {
        auto& table = kv::events::subscriptions();
        std::lock_guard lock(table.mutex());
        listener = table.find_locked(kv::make_connection_key(ET_SERIAL, line.path()));
    }
    const auto thread = listener->thread_handle();
    const auto wake_ups = listener->wake_ups();
    const auto polls = listener->polls();
    const double cpu = cpu_seconds(thread);
    std::this_thread::sleep_for(span);
    const double seconds = std::chrono::duration<double>(span).count();
    const double used = cpu_seconds(thread) - cpu;
    std::printf("status polls      %8.1f per second\n",
                static_cast<double>(listener->polls() - polls) / seconds);
    std::printf("wake-ups          %8.1f per second (goal about equal to polls)\n",
                static_cast<double>(listener->wake_ups() - wake_ups) / seconds);
    std::printf("listener CPU time %8.3f %% of one core (goal well under 1 %%)\n", 100.0 * used / seconds);
    KV_CloseResource(handle);
    KV_CloseDevice(&endpoint, 0);
    return 0;
}
