#include <mutex>

#include "api/c_boundary.h"
#include "api/connection_key.h"
#include "api/device_table.h"
#include "events/subscription_table.h"

namespace {

// Isolation keeps the event listener away from a device. It acts through the endpoint's
// listener, so a pass in progress ends first; an endpoint without subscriptions has no
// listener and the state stays as it is.
KV_RESULT change_isolation(const _KV_ENDPOINT* endpoint, uint8_t address, std::int32_t from,
                           std::int32_t to) {
    return kv::guarded([&] {
        if (endpoint == nullptr)
            return KV_INVALID_ARGUMENT;
        if (endpoint->address == nullptr)
            return KV_NEED_INITIALIZATION;
        const auto device =
            kv::devices().find_device(endpoint->ENDPOINT_TYPE, endpoint->address, address, false);
        if (!device)
            return KV_NEED_INITIALIZATION;
        const auto key = kv::make_connection_key(endpoint->ENDPOINT_TYPE, endpoint->address);
        auto& table = kv::events::subscriptions();
        std::lock_guard table_lock(table.mutex());
        if (const auto listener = table.find_locked(key))
            listener->change_state(*device, from, to);
        return KV_SUCCESS;
    });
}

} // namespace

extern "C" {

KV_API KV_RESULT KV_IsolateDevice(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return change_isolation(endpoint, address, kv::state_ready, kv::state_isolated);
}

KV_API KV_RESULT KV_ResetIsolation(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return change_isolation(endpoint, address, kv::state_isolated, kv::state_ready);
}

} // extern "C"
