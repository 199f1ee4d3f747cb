// The simple card poll, the RF field and the ISO/IEC 14443 functions.
#include "api/device_operation.h"
#include "rbus/card_operations.h"

extern "C" {

KV_API KV_RESULT KV_GetCard(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t* status, void* buffer,
                            int32_t size, int32_t* length) {
    // Needs no key exchange; a failed poll leaves the device as it was.
    kv::operation_rules rules;
    rules.create = true;
    rules.check_address = true;
    rules.on_failure = kv::failure_rule::never;
    rules.on_connection_failure = kv::failure_rule::communication_when_keyed;
    return kv::run_device_operation(endpoint, address, rules, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::get_card(device, connection, status, buffer, size, length);
    });
}

KV_API KV_RESULT KV_ResetField(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return kv::run_device_operation(endpoint, address, {}, [](kv::rbus_device& device, auto& connection) {
        return kv::rbus::reset_field(device, connection);
    });
}

KV_API KV_RESULT KV_Iso_Ras(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t* sak, uint16_t* atqa,
                            void* uid, int32_t size) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::iso_ras(device, connection, sak, atqa, uid, size);
    });
}

KV_API KV_RESULT KV_Iso_Rats(const _KV_ENDPOINT* endpoint, uint8_t address, void* buffer, int32_t size,
                             int32_t* length) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::iso_rats(device, connection, buffer, size, length);
    });
}

KV_API KV_RESULT KV_Iso_Exchange(const _KV_ENDPOINT* endpoint, uint8_t address, const void* command,
                                 int32_t command_length, void* response, int32_t response_size,
                                 int32_t* response_length) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::iso_exchange(device, connection, command, command_length, response, response_size,
                                      response_length);
    });
}

KV_API KV_RESULT KV_Iso_Auth(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t key_number,
                             const void* key, int32_t key_length) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::iso_auth(device, connection, key_number, key, key_length);
    });
}

} // extern "C"
