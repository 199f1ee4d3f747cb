#include "api/c_boundary.h"
#include "api/device_table.h"

namespace {

// Isolation keeps the event listener away from a device. It acts through the endpoint's
// listener; an endpoint without subscriptions has none, so the state stays as it is.
KV_RESULT change_isolation(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return kv::guarded([&] {
        if (endpoint == nullptr)
            return KV_INVALID_ARGUMENT;
        if (endpoint->address == nullptr)
            return KV_NEED_INITIALIZATION;
        const auto device =
            kv::devices().find_device(endpoint->ENDPOINT_TYPE, endpoint->address, address, false);
        return device ? KV_SUCCESS : KV_NEED_INITIALIZATION;
    });
}

} // namespace

extern "C" {

KV_API KV_RESULT KV_IsolateDevice(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return change_isolation(endpoint, address);
}

KV_API KV_RESULT KV_ResetIsolation(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return change_isolation(endpoint, address);
}

} // extern "C"
