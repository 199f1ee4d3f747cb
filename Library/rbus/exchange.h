// One request and one reply over a shared connection, with reply matching and a
// time-out on the monotonic clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "communication/abstract_io_interface.h"
#include "rbus/device_cipher.h"
#include "rbus/rbus_message.h"

namespace kv::rbus {

// Sends `request` (enciphered with `cipher` when given) and returns the first complete
// reply frame of the same command. Silence raises device_no_respond; a partial or corrupt
// reply raises the decoding errors. Connection failures are passed on, after closing the
// connection when the port is gone, busy or failing.
rbus_message exchange(communication::basic_connection& connection, device_cipher* cipher,
                      const rbus_message& request, unsigned timeout_ms);

// Sends raw bytes and collects whatever arrives until the time-out has fully passed.
// Returns the number of bytes received; copies as many as fit into `out` (zeroed first).
std::size_t raw_exchange(communication::basic_connection& connection, const std::uint8_t* request,
                         std::size_t length, std::uint8_t* out, std::size_t capacity, unsigned timeout_ms);

} // namespace kv::rbus
