#include "events/subscription_table.h"

namespace kv::events {

subscription_table::~subscription_table() {
    clear();
}

std::shared_ptr<event_listener> subscription_table::find_locked(std::uint32_t key) const {
    const auto it = listeners_.find(key);
    return it == listeners_.end() ? nullptr : it->second;
}

std::shared_ptr<event_listener>
subscription_table::obtain_locked(std::uint32_t key,
                                  std::shared_ptr<communication::basic_connection> connection,
                                  std::chrono::milliseconds period) {
    auto& slot = listeners_[key];
    if (!slot)
        slot = std::make_shared<event_listener>(std::move(connection), period);
    return slot;
}

void subscription_table::clear() {
    std::map<std::uint32_t, std::shared_ptr<event_listener>> stopping;
    {
        std::lock_guard lock(mutex_);
        stopping.swap(listeners_);
    }
    // Stopped outside the table mutex: a pass in progress may take a while to end.
    for (auto& [key, listener] : stopping)
        listener->stop();
}

subscription_table& subscriptions() {
    static subscription_table table;
    return table;
}

} // namespace kv::events
