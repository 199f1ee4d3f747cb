#include "events/device_subscriptions.h"

#include <algorithm>
#include <vector>

namespace kv::events {

void attach(rbus_device& device, shared_subscription subscription) {
    std::lock_guard lock(device.subscription_lock());
    device.subscriptions().push_back(std::move(subscription));
}

bool detach(rbus_device& device, const shared_subscription& subscription) {
    std::lock_guard lock(device.subscription_lock());
    auto& list = device.subscriptions();
    const auto it = std::find(list.begin(), list.end(), subscription);
    if (it != list.end()) {
        (*it)->close();
        list.erase(it);
    }
    return list.empty();
}

void close_all(rbus_device& device) {
    std::vector<shared_subscription> closed;
    std::lock_guard lock(device.subscription_lock());
    for (const auto& s : device.subscriptions()) {
        s->close();
        s->queue()->close();
    }
    closed.swap(device.subscriptions());
}

void deliver(rbus_device& device, const shared_event& e) {
    std::vector<shared_subscription> list;
    {
        std::lock_guard lock(device.subscription_lock());
        list = device.subscriptions();
    }
    for (const auto& s : list)
        s->offer(e);
}

} // namespace kv::events
