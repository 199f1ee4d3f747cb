#include "api/c_boundary.h"
#include "api/device_operation.h"
#include "api/replaced_file.h"
#include "rbus/fingerprint_operations.h"

namespace {

// The module keeps its own state; a failed exchange leaves the reader's key alone.
kv::operation_rules fingerprint_rules() {
    kv::operation_rules rules;
    rules.on_failure = kv::failure_rule::never;
    rules.on_connection_failure = kv::failure_rule::communication;
    return rules;
}

} // namespace

extern "C" {

KV_API KV_RESULT KV_FP_EnrollAndStoreRam(const _KV_ENDPOINT* endpoint, uint8_t address) {
    return kv::run_device_operation(endpoint, address, fingerprint_rules(),
                                    [](kv::rbus_device& device, auto& connection) {
                                        return kv::rbus::enroll_and_store_ram(device, connection);
                                    });
}

KV_API KV_RESULT KV_FP_ReadEnroll(const _KV_ENDPOINT* endpoint, uint8_t address, void* buffer, int32_t size) {
    return kv::run_device_operation(
        endpoint, address, fingerprint_rules(), [&](kv::rbus_device& device, auto& connection) {
            return kv::rbus::read_enrolment(device, connection, static_cast<std::uint8_t*>(buffer), size);
        });
}

KV_API KV_RESULT KV_FP_ReadEnrollToFile(const _KV_ENDPOINT* endpoint, uint8_t address, const char* path) {
    return kv::guarded([&] {
        if (endpoint == nullptr)
            return KV_INVALID_ARGUMENT;
        if (path == nullptr)
            return KV_FILE_NOT_FOUND;
        std::uint8_t enrolment[kv::rbus::template_size] = {};
        if (const auto result = KV_FP_ReadEnroll(endpoint, address, enrolment, sizeof enrolment);
            result != KV_SUCCESS)
            return result;
        return kv::replace_file(path, enrolment, sizeof enrolment);
    });
}

} // extern "C"
