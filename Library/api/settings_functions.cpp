// The settings operations: unlock, read, write and commit settings blocks. They need no
// key exchange (plain commands), create the device when missing, and keep no state of
// their own between calls.
#include <exception>
#include <mutex>

#include "api/device_operation.h"
#include "rbus/settings_operations.h"

namespace {

using kv::failure_rule;
using kv::operation_rules;
using kv::errors::api_error;

operation_rules settings_rules(failure_rule on_failure) {
    operation_rules rules;
    rules.create = true;
    rules.check_address = true;
    rules.on_failure = on_failure;
    rules.on_connection_failure = on_failure;
    return rules;
}

// Sends the commit, then closes the connection whatever the reader said, so the next
// operation opens the port afresh. Only a communication failure of the close itself, on
// a keyed device, costs the key; the commit's own result never does.
api_error commit_and_close(kv::rbus_device& device, communication::basic_connection& connection,
                           std::uint16_t pin) {
    const auto state_before = device.state();
    api_error result = api_error::success;
    std::exception_ptr failure;
    try {
        result = kv::rbus::settings_access(device, connection, kv::rbus::settings_mode::commit, pin);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        std::lock_guard lock(connection);
        connection.close();
    } catch (...) {
        const auto error = kv::errors::api_error_of(std::current_exception());
        if (!error)
            throw;
        kv::mark_failure(device, failure_rule::communication_when_keyed, *error, state_before);
        if (!failure && result == api_error::success)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace

extern "C" {

KV_API KV_RESULT KV_UnlockSettigns(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t pin) {
    return kv::run_device_operation(endpoint, address, settings_rules(failure_rule::communication),
                                    [&](kv::rbus_device& device, auto& connection) {
                                        return kv::rbus::settings_access(
                                            device, connection, kv::rbus::settings_mode::unlock, pin);
                                    });
}

KV_API KV_RESULT KV_CommitSettings(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t pin) {
    auto rules = settings_rules(failure_rule::never);
    rules.on_connection_failure = failure_rule::communication_when_keyed;
    return kv::run_device_operation(endpoint, address, rules, [&](kv::rbus_device& device, auto& connection) {
        return commit_and_close(device, connection, pin);
    });
}

KV_API KV_RESULT KV_ReadSettingsBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t bank,
                                      uint16_t block, void* buffer, int32_t size) {
    return kv::run_device_operation(endpoint, address, settings_rules(failure_rule::any_failure_when_keyed),
                                    [&](kv::rbus_device& device, auto& connection) {
                                        return kv::rbus::read_settings_block(device, connection, bank, block,
                                                                             buffer, size);
                                    });
}

KV_API KV_RESULT KV_WriteSettingsBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t bank,
                                       uint16_t block, const void* data, int32_t size) {
    return kv::run_device_operation(endpoint, address, settings_rules(failure_rule::any_failure_when_keyed),
                                    [&](kv::rbus_device& device, auto& connection) {
                                        return kv::rbus::write_settings_block(device, connection, bank, block,
                                                                              data, size);
                                    });
}

} // extern "C"
