// Settings blocks, card mask and profiles on one device. Each returns its api_error;
// communication failures are raised as api_exception.
#pragma once

#include <cstdint>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "kvsdk.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

using communication::basic_connection;
using kv::errors::api_error;

constexpr std::size_t settings_block_size = 32;

enum class settings_mode : std::uint8_t { unlock = 0, commit = 1 };

api_error settings_access(rbus_device& device, basic_connection& connection, settings_mode mode,
                          std::uint16_t pin);
api_error read_settings_block(rbus_device& device, basic_connection& connection, std::uint8_t bank,
                              std::uint16_t block, void* buffer, std::int32_t size);
api_error write_settings_block(rbus_device& device, basic_connection& connection, std::uint8_t bank,
                               std::uint16_t block, const void* data, std::int32_t size);

api_error set_cards_mask(rbus_device& device, basic_connection& connection, std::uint8_t mask);
api_error clear_profiles(rbus_device& device, basic_connection& connection);
api_error write_profile(rbus_device& device, basic_connection& connection, std::uint8_t profile,
                        std::uint8_t block, const _KV_CARD_AUTH_PARAMS* params);

} // namespace kv::rbus
