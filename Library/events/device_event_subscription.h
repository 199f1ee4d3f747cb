// One application's interest in the events of one reader: a type mask and its queue.
// The same object sits in the reader's subscription list and in the handle's resource.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "events/event_queue.h"

namespace kv::events {

class device_event_subscription {
public:
    device_event_subscription(std::uint32_t mask, std::shared_ptr<event_queue> queue) noexcept
        : mask_(mask), queue_(std::move(queue)) {}

    std::uint32_t mask() const noexcept { return mask_; }
    const std::shared_ptr<event_queue>& queue() const noexcept { return queue_; }

    // Queues the event when this subscription and its queue are open and the mask selects it.
    void offer(const shared_event& e);
    void close();
    bool closed() const;

private:
    std::uint32_t mask_;
    std::shared_ptr<event_queue> queue_;
    mutable std::mutex mutex_;
    bool closed_ = false;
};

} // namespace kv::events
