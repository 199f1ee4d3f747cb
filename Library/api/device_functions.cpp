#include <mutex>

#include "api/c_boundary.h"
#include "api/connection_key.h"
#include "api/device_operation.h"
#include "events/device_subscriptions.h"
#include "events/subscription_table.h"
#include "rbus/device_operations.h"

namespace {

using kv::operation_rules;
using kv::errors::api_error;

// A port opened for one query of an endpoint without readers is closed again, as
// KV_FindDevices closes the ports it probes: nothing else would close it, and it is held
// exclusively. The port of initialised readers stays open for them.
void close_unless_used(const _KV_ENDPOINT& endpoint, communication::basic_connection& connection) noexcept {
    try {
        if (kv::devices().has_devices(kv::make_connection_key(endpoint.ENDPOINT_TYPE, endpoint.address)))
            return;
        std::lock_guard lock(connection);
        connection.close();
    } catch (...) {
    }
}

} // namespace

extern "C" {

KV_API KV_RESULT KV_InitDevice(const _KV_ENDPOINT* endpoint, uint8_t address) {
    operation_rules rules;
    rules.create = true;
    rules.on_failure = kv::failure_rule::never;
    rules.on_connection_failure = kv::failure_rule::never;
    return kv::run_device_operation(endpoint, address, rules, [](kv::rbus_device& device, auto& connection) {
        // Any failure of the key exchange loses the key.
        api_error error;
        try {
            error = kv::rbus::key_device(device, connection);
        } catch (...) {
            device.drop_key();
            throw;
        }
        if (error == api_error::success)
            device.exchange_state(kv::state_ready);
        else
            device.drop_key();
        return error;
    });
}

KV_API KV_RESULT KV_CloseDevice(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return kv::guarded([&] {
        if (endpoint == nullptr || endpoint->address == nullptr)
            return KV_INVALID_ARGUMENT;
        const auto key = kv::make_connection_key(endpoint->ENDPOINT_TYPE, endpoint->address);
        const auto device = kv::devices().remove_device(key, address);
        if (!device)
            return KV_FAIL;
        // The subscription table's mutex comes before the device lock, as in KV_Subscribe.
        auto& table = kv::events::subscriptions();
        std::lock_guard table_lock(table.mutex());
        std::lock_guard lock(*device);
        if (const auto listener = table.find_locked(key))
            listener->remove_device(*device);
        device->exchange_state(kv::state_closed);
        kv::events::close_all(*device);
        return KV_SUCCESS;
    });
}

KV_API KV_RESULT KV_GetInfo(const _KV_ENDPOINT* endpoint, uint8_t address, _KV_DEVICE_INFO* out) {
    operation_rules rules;
    rules.ready_only = true;
    rules.on_failure = kv::failure_rule::any_failure;
    rules.on_connection_failure = kv::failure_rule::any_failure;
    return kv::run_device_operation(endpoint, address, rules,
                                    [out](kv::rbus_device& device, auto& connection) {
                                        return kv::rbus::get_info(device, connection, out);
                                    });
}

KV_API KV_RESULT KV_GetInfoExt(const _KV_ENDPOINT* endpoint, uint8_t address, _KV_DEVICE_INFO_EXT* out) {
    return kv::guarded([&] {
        if (const auto refused = kv::check_endpoint(endpoint, address); refused != KV_SUCCESS)
            return refused;
        const auto connection = kv::connections().get_connection(endpoint->ENDPOINT_TYPE, endpoint->address);
        kv::rbus_device probe(address);
        api_error error;
        try {
            error = kv::rbus::get_info_ext(probe, *connection, out);
        } catch (...) {
            close_unless_used(*endpoint, *connection);
            throw;
        }
        close_unless_used(*endpoint, *connection);
        return kv::errors::to_result(error);
    });
}

KV_API KV_RESULT KV_GetStatus(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t* status_type,
                              uint8_t* pin_states, _KV_CARD_INFO* card, _KV_CARD_MEMORY* memory) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::get_status(device, connection, status_type, pin_states, card, memory);
    });
}

KV_API KV_RESULT KV_SetControlOutputState(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t v1,
                                          uint8_t v2, uint8_t v3) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::set_control_output_state(device, connection, v1, v2, v3);
    });
}

KV_API KV_RESULT KV_StartCodogramm(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t p1, uint8_t p2,
                                   uint8_t p3, uint8_t p4, uint8_t p5) {
    const uint8_t values[5] = {p1, p2, p3, p4, p5};
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::start_codogramm(device, connection, values);
    });
}

KV_API KV_RESULT KV_WriteCodogramm(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t number,
                                   const _KV_CODOGRAMM* codogramm) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::write_codogramm(device, connection, number, codogramm);
    });
}

} // extern "C"
