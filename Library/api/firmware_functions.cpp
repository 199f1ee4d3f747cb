#include <fstream>

#include "api/c_boundary.h"
#include "api/device_operation.h"
#include "rbus/firmware_update.h"

extern "C" {

KV_API KV_RESULT KV_UpdateFirmware(const _KV_ENDPOINT* endpoint, uint8_t address, const char* firmware_path,
                                   KV_FIRMWARE_PROGRESS callback) {
    return kv::guarded([&] {
        if (endpoint == nullptr)
            return KV_INVALID_ARGUMENT;
        if (firmware_path == nullptr)
            return KV_FILE_NOT_FOUND;
        // Closed on every path, also when the reader never reaches its boot loader.
        std::ifstream image(firmware_path, std::ios::binary | std::ios::ate);
        if (!image.is_open())
            return KV_FILE_NOT_FOUND;
        const auto size = static_cast<std::uint64_t>(image.tellg());
        const auto blocks = static_cast<int>(kv::rbus::firmware_block_count(size));

        kv::operation_rules rules;
        rules.create = true;
        rules.on_failure = kv::failure_rule::never;
        rules.on_connection_failure = kv::failure_rule::communication_when_keyed;
        return kv::run_device_operation(
            endpoint, address, rules, [&](kv::rbus_device& device, auto& connection) {
                return kv::rbus::update_firmware(device, connection, image, blocks, callback);
            });
    });
}

} // extern "C"
