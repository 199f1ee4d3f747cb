// Card operations on one device: the simple card poll, the RF field, ISO/IEC 14443
// activation, exchange and AES authentication, and MIFARE block access. Each returns its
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

// The simple card poll: two raw bytes, no frame, no cipher; the whole time-out is waited.
constexpr unsigned card_poll_timeout_ms = 500;

api_error get_card(rbus_device& device, basic_connection& connection, std::uint8_t* status, void* buffer,
                   std::int32_t size, std::int32_t* length);

api_error reset_field(rbus_device& device, basic_connection& connection);
api_error iso_ras(rbus_device& device, basic_connection& connection, std::uint16_t* sak, std::uint16_t* atqa,
                  void* uid, std::int32_t size);
api_error iso_rats(rbus_device& device, basic_connection& connection, void* buffer, std::int32_t size,
                   std::int32_t* length);
api_error iso_exchange(rbus_device& device, basic_connection& connection, const void* command,
                       std::int32_t command_length, void* response, std::int32_t size, std::int32_t* length);
api_error iso_auth(rbus_device& device, basic_connection& connection, std::uint16_t key_number,
                   const void* key, std::int32_t key_length);

} // namespace kv::rbus
