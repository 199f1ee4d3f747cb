// Enrolment of a fingerprint into the module's RAM and reading of the enrolled template.
#pragma once

#include <cstddef>
#include <cstdint>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

// Bytes of a template handed to the caller (of the 512 the module sends).
constexpr std::size_t template_size = 498;

kv::errors::api_error enroll_and_store_ram(rbus_device& device, communication::basic_connection& connection);
// Copies min(size, 498) template bytes into `buffer` when it is not null.
kv::errors::api_error read_enrolment(rbus_device& device, communication::basic_connection& connection,
                                     std::uint8_t* buffer, int size);

} // namespace kv::rbus
