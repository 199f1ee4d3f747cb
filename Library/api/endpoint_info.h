// Copies a discovered endpoint into the fixed-size record the host receives.
#pragma once

#include "communication/port_information.h"
#include "kvsdk.h"

namespace kv {

// Zero-filled, with the address cut to 63 and the friendly name to 127 characters.
_KV_ENDPOINT_INFO endpoint_info_of(const communication::types::port_information& port) noexcept;

} // namespace kv
