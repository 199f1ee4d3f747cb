// Endpoint discovery: the maker's HID readers first, then the machine's serial ports.
#pragma once

#include "communication/port_information.h"

#include <cstdint>
#include <string>
#include <vector>

namespace communication {

// type_mask bit 0 lists HID readers matching the filter (none without a filter), bit 1
// lists serial ports. Never fails: whatever cannot be read only shortens the list.
std::vector<types::port_information> enumerate_ports(std::uint8_t type_mask, const reader_filter* filter);

// Whether the HID device behind a device node (its name, such as "hidraw3") carries the filter's
// vendor and product ids. A hot-plug watcher asks this; discovery lists such a node once its
// report descriptor shows the readers' vendor page too. False when the node is gone.
bool hid_node_is_reader(const std::string& node, const reader_filter& filter = default_reader_filter);

// The directory where HID device nodes appear and go.
std::string hid_node_directory();

} // namespace communication
