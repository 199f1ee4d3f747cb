#include "api/c_boundary.h"
#include "api/device_operation.h"
#include "api/firmware_image.h"
#include "rbus/firmware_update.h"

extern "C" {

KV_API KV_RESULT KV_UpdateFirmware(const _KV_ENDPOINT* endpoint, uint8_t address, const char* firmware_path,
                                   KV_FIRMWARE_PROGRESS callback) {
    return kv::guarded([&] {
        if (endpoint == nullptr)
            return KV_INVALID_ARGUMENT;
        if (firmware_path == nullptr)
            return KV_FILE_NOT_FOUND;
        // The file is read whole and closed before the reader is touched.
        const auto image = kv::load_firmware_image(firmware_path);
        if (image.result != KV_SUCCESS)
            return image.result;

        kv::operation_rules rules;
        rules.create = true;
        rules.on_failure = kv::failure_rule::never;
        rules.on_connection_failure = kv::failure_rule::communication_when_keyed;
        return kv::run_device_operation(
            endpoint, address, rules, [&](kv::rbus_device& device, auto& connection) {
                return kv::rbus::update_firmware(device, connection, image.bytes, callback);
            });
    });
}

} // extern "C"
