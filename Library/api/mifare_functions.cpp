// MIFARE Classic and Plus block functions.
#include "api/device_operation.h"
#include "rbus/mifare_operations.h"

extern "C" {

KV_API KV_RESULT KV_MF_AuthorizeClassic(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block,
                                        uint8_t key_type, const void* key6) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::mf_authorize_classic(device, connection, block, key_type, key6);
    });
}

KV_API KV_RESULT KV_MF_ReadBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block, uint8_t flags,
                                 void* buffer, int32_t size) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::mf_read_block(device, connection, block, flags, buffer, size);
    });
}

KV_API KV_RESULT KV_MF_WriteBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block, uint8_t flags,
                                  const void* data, int32_t size) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::mf_write_block(device, connection, block, flags, data, size);
    });
}

KV_API KV_RESULT KV_ReadBlockDirect(const _KV_ENDPOINT* endpoint, uint8_t address, _KV_CARD_MEMORY* memory,
                                    const _KV_CARD_AUTH_PARAMS* params) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::read_block_direct(device, connection, memory, params);
    });
}

KV_API KV_RESULT KV_WriteBlockDirect(const _KV_ENDPOINT* endpoint, uint8_t address,
                                     const _KV_CARD_MEMORY* memory, const _KV_CARD_AUTH_PARAMS* params) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::write_block_direct(device, connection, memory, params);
    });
}

KV_API KV_RESULT KV_WriteBlock(const _KV_ENDPOINT* endpoint, uint8_t address, const _KV_CARD_MEMORY* memory) {
    return kv::run_device_operation(endpoint, address, {}, [&](kv::rbus_device& device, auto& connection) {
        return kv::rbus::write_block(device, connection, memory);
    });
}

} // extern "C"
