#include <chrono>
#include <memory>
#include <mutex>

#include "api/c_boundary.h"
#include "api/connection_key.h"
#include "api/connection_table.h"
#include "api/device_table.h"
#include "api/resource_table.h"
#include "events/device_subscriptions.h"
#include "events/subscription_record.h"
#include "events/subscription_table.h"

namespace {

using kv::events::subscription_record;
using subscription_resource = kv::typed_resource<subscription_record>;

// What KV_Subscribe asks of the listener; the listener's own minimum wins.
constexpr std::chrono::milliseconds requested_poll_period{120};

// The event whose payload the calling thread was handed last; it stays alive until the
// thread takes another one or ends.
thread_local kv::events::shared_event taken_event;

// Undoes a subscription that never got a handle.
void withdraw(kv::events::event_listener& listener, kv::rbus_device& device,
              const kv::shared_subscription& subscription) {
    subscription->queue()->close();
    if (kv::events::detach(device, subscription))
        listener.remove_device(device);
}

} // namespace

extern "C" {

KV_API KV_RESULT KV_Subscribe(uint32_t* handle, const _KV_ENDPOINT* endpoint, uint8_t address, uint32_t mask,
                              KV_WAKE_HANDLE wake) {
    return kv::guarded([&] {
        if (handle == nullptr || endpoint == nullptr)
            return KV_INVALID_ARGUMENT;
        if (endpoint->address == nullptr)
            return KV_NEED_INITIALIZATION;
        const std::uint8_t type = endpoint->ENDPOINT_TYPE;
        const std::string endpoint_address = endpoint->address;
        // The reader is looked up before the port: an endpoint without readers must not
        // leave an open connection behind.
        const auto device = kv::devices().find_device(type, endpoint_address, address, false);
        if (!device || device->state() < kv::state_ready)
            return KV_NEED_INITIALIZATION;
        const auto connection = kv::connections().get_connection(type, endpoint_address);
        const auto key = kv::make_connection_key(type, endpoint_address);

        auto& table = kv::events::subscriptions();
        std::lock_guard table_lock(table.mutex());
        std::lock_guard device_lock(*device);
        // Closed (or lost its key) while we were getting here.
        if (device->state() < kv::state_ready)
            return KV_NEED_INITIALIZATION;
        const auto listener = table.obtain_locked(key, connection, requested_poll_period);
        listener->add_device(device, connection);

        auto queue = std::make_shared<kv::events::event_queue>(wake);
        auto subscription = std::make_shared<kv::events::device_event_subscription>(mask, queue);
        kv::events::attach(*device, subscription);

        auto resource = std::make_shared<subscription_resource>(
            kv::subscription_tag, subscription_record{key, device, mask, subscription});
        const auto inserted = kv::resources().insert(resource);
        if (!inserted) {
            withdraw(*listener, *device, subscription);
            return KV_FAIL;
        }
        *handle = *inserted;
        return KV_SUCCESS;
    });
}

KV_API KV_RESULT KV_PollEvents(uint32_t handle, uint32_t* type, const void** payload, int32_t timeout_ms) {
    return kv::guarded([&] {
        if (handle == 0)
            return KV_INVALID_HANDLE;
        const auto resource = kv::resources().find(handle);
        if (!resource)
            return KV_FAIL;
        if (resource->tag() != kv::subscription_tag)
            return KV_WRONG_RESOURCE_TYPE;
        const auto& queue = static_cast<subscription_resource&>(*resource).value().subscription->queue();
        if (queue->closed())
            return KV_EVENT_QUEUE_CLOSED;

        auto deadline = std::chrono::steady_clock::now();
        if (timeout_ms > 0)
            deadline += std::chrono::milliseconds(timeout_ms);
        auto e = queue->pop(deadline);
        if (!e)
            return KV_EVENT_QUEUE_EMPTY;
        taken_event = std::move(e);
        if (type != nullptr)
            *type = taken_event->type();
        if (payload != nullptr)
            *payload = taken_event->payload();
        return KV_SUCCESS;
    });
}

} // extern "C"
