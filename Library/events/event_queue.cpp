#include "events/event_queue.h"

namespace kv::events {

void event_queue::push(shared_event e) {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        events_.push_back(std::move(e));
        if (events_.size() > limit_)
            events_.pop_front();
    }
    signal_wake_handle(wake_);
    arrived_.notify_one();
}

shared_event event_queue::pop(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, deadline, [this] { return closed_ || !events_.empty(); });
    if (closed_ || events_.empty())
        return nullptr;
    auto e = std::move(events_.front());
    events_.pop_front();
    return e;
}

void event_queue::close() {
    std::deque<shared_event> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(events_);
    closed_ = true;
}

bool event_queue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t event_queue::size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

} // namespace kv::events
