// The device operations that are not about cards, settings, events or firmware. Each
// returns its api_error; communication failures are raised as api_exception.
#pragma once

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "kvsdk.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

using communication::basic_connection;
using kv::errors::api_error;

// Key exchange; on success the device's cipher is replaced.
api_error key_device(rbus_device& device, basic_connection& connection);
api_error get_info(rbus_device& device, basic_connection& connection, _KV_DEVICE_INFO* out);
api_error get_info_ext(rbus_device& device, basic_connection& connection, _KV_DEVICE_INFO_EXT* out);
api_error get_status(rbus_device& device, basic_connection& connection, std::uint8_t* status_type,
                     std::uint8_t* pin_states, _KV_CARD_INFO* card, _KV_CARD_MEMORY* memory);
api_error set_control_output_state(rbus_device& device, basic_connection& connection, std::uint8_t v1,
                                   std::uint8_t v2, std::uint8_t v3);
api_error start_codogramm(rbus_device& device, basic_connection& connection, const std::uint8_t (&p)[5]);
api_error write_codogramm(rbus_device& device, basic_connection& connection, std::uint8_t number,
                          const _KV_CODOGRAMM* codogramm);

} // namespace kv::rbus
