// Card mask and stored profiles: enciphered commands on a keyed device.
#include "api/device_operation.h"
#include "rbus/settings_operations.h"

extern "C" {

KV_API KV_RESULT KV_SetCardsMask(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t card_mask) {
    kv::operation_rules rules;
    rules.on_failure = kv::failure_rule::any_failure;
    rules.on_connection_failure = kv::failure_rule::any_failure;
    return kv::run_device_operation(endpoint, address, rules, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::set_cards_mask(device, connection, card_mask);
    });
}

KV_API KV_RESULT KV_ClearProfiles(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return kv::run_device_operation(endpoint, address, {}, [](kv::rbus_device& device, auto& connection) {
        return kv::rbus::clear_profiles(device, connection);
    });
}

KV_API KV_RESULT KV_WriteProfile(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t profile_num,
                                 uint8_t block_num, const _KV_CARD_AUTH_PARAMS* params) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::write_profile(device, connection, profile_num, block_num, params);
    });
}

} // extern "C"
