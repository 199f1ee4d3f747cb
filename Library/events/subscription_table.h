// The event listeners of the library, one per endpoint (connection key). Listeners live
// until the library is unloaded; the table's destructor stops and joins their threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "events/event_listener.h"

namespace kv::events {

class subscription_table {
public:
    subscription_table() = default;
    ~subscription_table();
    subscription_table(const subscription_table&) = delete;
    subscription_table& operator=(const subscription_table&) = delete;

    std::mutex& mutex() noexcept { return mutex_; }
    // The caller holds mutex(). Null when the endpoint has no listener.
    std::shared_ptr<event_listener> find_locked(std::uint32_t key) const;
    // The caller holds mutex(). Makes and starts the endpoint's listener when missing.
    std::shared_ptr<event_listener> obtain_locked(std::uint32_t key,
                                                  std::shared_ptr<communication::basic_connection> connection,
                                                  std::chrono::milliseconds period);
    // Stops every listener and forgets them.
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<event_listener>> listeners_;
};

subscription_table& subscriptions();

} // namespace kv::events
