#include "events/device_event_subscription.h"

namespace kv::events {

void device_event_subscription::offer(const shared_event& e) {
    std::lock_guard lock(mutex_);
    if (closed_ || (e->type() & mask_) == 0)
        return;
    queue_->push(e);
}

void device_event_subscription::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

bool device_event_subscription::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

} // namespace kv::events
