#include "api/device_operation.h"

#include <mutex>

#include "api/c_boundary.h"
#include "api/connection_key.h"

namespace kv {

using errors::api_error;

namespace {

bool was_keyed(std::int32_t state) noexcept {
    return state == state_ready || state == state_isolated;
}

// Runs `step`, applying `rule` to the api_error it raises before passing it on.
template <typename Step>
auto marking(rbus_device& device, failure_rule rule, std::int32_t state_before, Step&& step) {
    try {
        return step();
    } catch (...) {
        if (const auto error = errors::api_error_of(std::current_exception()))
            mark_failure(device, rule, *error, state_before);
        throw;
    }
}

} // namespace

KV_RESULT check_endpoint(const _KV_ENDPOINT* endpoint, std::uint8_t bus_address) noexcept {
    if (endpoint == nullptr || endpoint->address == nullptr || endpoint->address[0] == '\0')
        return KV_INVALID_ARGUMENT;
    if (endpoint->ENDPOINT_TYPE != ET_USBHID && endpoint->ENDPOINT_TYPE != ET_SERIAL)
        return KV_UNSUPPORTED_CONNECTION_TYPE;
    if (bus_address > bus_address_limit(endpoint->ENDPOINT_TYPE))
        return KV_INVALID_DEVICE_ADDRESS;
    return KV_SUCCESS;
}

void mark_failure(rbus_device& device, failure_rule rule, api_error error,
                  std::int32_t state_before) noexcept {
    if (error == api_error::success)
        return;
    bool lose_key = false;
    switch (rule) {
    case failure_rule::communication:
        lose_key = errors::failure_loses_key(error);
        break;
    case failure_rule::any_failure:
        lose_key = true;
        break;
    case failure_rule::any_failure_when_keyed:
        lose_key = was_keyed(state_before);
        break;
    case failure_rule::communication_when_keyed:
        lose_key = errors::failure_loses_key(error) && was_keyed(state_before);
        break;
    case failure_rule::never:
        break;
    }
    if (lose_key)
        device.drop_key();
}

KV_RESULT run_device_operation(const _KV_ENDPOINT* endpoint, std::uint8_t bus_address,
                               const operation_rules& rules, const operation_body& body) noexcept {
    return guarded([&]() -> KV_RESULT {
        if (endpoint == nullptr)
            return KV_INVALID_ARGUMENT;
        const std::uint8_t type = endpoint->ENDPOINT_TYPE;
        if (rules.check_address && bus_address > bus_address_limit(type))
            return KV_INVALID_DEVICE_ADDRESS;
        if (rules.create) {
            // Creating an entry for an endpoint that names nothing would leave it behind.
            if (const auto refused = check_endpoint(endpoint, bus_address); refused != KV_SUCCESS)
                return refused;
        } else if (endpoint->address == nullptr) {
            return KV_NEED_INITIALIZATION;
        }

        const std::string address = endpoint->address;
        const auto device = devices().find_device(type, address, bus_address, rules.create);
        if (!device)
            return rules.create ? KV_FAIL : KV_NEED_INITIALIZATION;
        const auto state_before = device->state();
        if (!rules.create) {
            const bool allowed = rules.ready_only ? state_before == state_ready : device->usable();
            if (!allowed)
                return KV_NEED_INITIALIZATION;
        }

        shared_connection connection;
        std::unique_lock<rbus_device> device_lock(*device, std::defer_lock);
        const auto connect = [&] {
            marking(*device, rules.on_connection_failure, state_before,
                    [&] { connection = connections().get_connection(type, address); });
        };
        if (rules.create) {
            connect();
            device_lock.lock();
        } else {
            device_lock.lock();
            connect();
        }

        const auto error =
            marking(*device, rules.on_failure, state_before, [&] { return body(*device, *connection); });
        mark_failure(*device, rules.on_failure, error, state_before);
        return errors::to_result(error);
    });
}

} // namespace kv
