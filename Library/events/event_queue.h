// A bounded queue of events for one subscription. A full queue drops its oldest event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "events/event.h"
#include "events/wake_signal.h"

namespace kv::events {

class event_queue {
public:
    static constexpr std::size_t default_limit = 10;

    explicit event_queue(wake_handle wake, std::size_t limit = default_limit) noexcept
        : wake_(wake), limit_(limit) {}

    // Appends unless closed, then signals the wake handle and one waiter.
    void push(shared_event e);
    // The oldest event, waiting until `deadline` for one; null when none came or the
    // queue is closed.
    shared_event pop(std::chrono::steady_clock::time_point deadline);
    // Drops every queued event and refuses new ones. Waiters are not woken: they see an
    // empty queue when their time runs out.
    void close();
    bool closed() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<shared_event> events_;
    wake_handle wake_;
    std::size_t limit_;
    bool closed_ = false;
};

} // namespace kv::events
