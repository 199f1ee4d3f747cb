// MIFARE Classic and Plus block operations on one device: authentication, block read and
// write with the caller's keys or with the reader's stored profile. Each returns its
// api_error; communication failures are raised as api_exception.
#pragma once

#include <cstdint>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "kvsdk.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

using communication::basic_connection;
using kv::errors::api_error;

api_error mf_authorize_classic(rbus_device& device, basic_connection& connection, std::uint8_t block,
                               std::uint8_t key_type, const void* key);
api_error mf_read_block(rbus_device& device, basic_connection& connection, std::uint8_t block,
                        std::uint8_t flags, void* buffer, std::int32_t size);
api_error mf_write_block(rbus_device& device, basic_connection& connection, std::uint8_t block,
                         std::uint8_t flags, const void* data, std::int32_t size);
api_error read_block_direct(rbus_device& device, basic_connection& connection, _KV_CARD_MEMORY* memory,
                            const _KV_CARD_AUTH_PARAMS* params);
api_error write_block_direct(rbus_device& device, basic_connection& connection, const _KV_CARD_MEMORY* memory,
                             const _KV_CARD_AUTH_PARAMS* params);
api_error write_block(rbus_device& device, basic_connection& connection, const _KV_CARD_MEMORY* memory);

} // namespace kv::rbus
