// The subscription list of a reader: adding, removing, closing, and offering an event to
// every subscription in the order they were made.
#pragma once

#include "events/device_event_subscription.h"
#include "events/event.h"
#include "rbus/rbus_device.h"

namespace kv::events {

void attach(rbus_device& device, shared_subscription subscription);
// Removes and closes `subscription`; true when the device has no subscriptions left.
bool detach(rbus_device& device, const shared_subscription& subscription);
// Closes every subscription of the device with its queue and empties the list.
void close_all(rbus_device& device);
// Offers `e` to a copy of the list, so no list lock is held while queues are filled.
void deliver(rbus_device& device, const shared_event& e);

} // namespace kv::events
