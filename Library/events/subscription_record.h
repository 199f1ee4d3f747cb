// What a subscription handle holds: the endpoint's key, the reader, and the subscription
// that also sits in the reader's list.
#pragma once

#include <cstdint>
#include <memory>

#include "events/device_event_subscription.h"
#include "rbus/rbus_device.h"

namespace kv::events {

struct subscription_record {
    std::uint32_t connection_key = 0;
    std::shared_ptr<rbus_device> device;
    std::uint32_t mask = 0;
    shared_subscription subscription;
};

} // namespace kv::events
