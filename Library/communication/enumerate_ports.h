// Endpoint discovery: the maker's HID readers first, then the machine's serial ports.
#pragma once

#include "communication/port_information.h"

#include <cstdint>
#include <vector>

namespace communication {

// type_mask bit 0 lists HID readers matching the filter (none without a filter), bit 1
// lists serial ports. Never fails: whatever cannot be read only shortens the list.
std::vector<types::port_information> enumerate_ports(std::uint8_t type_mask, const reader_filter* filter);

} // namespace communication
