// What each platform provides to endpoint discovery.
#pragma once

#include "communication/port_information.h"

#include <string>
#include <vector>

namespace communication::detail {

std::vector<types::port_information> enumerate_hid_endpoints(const reader_filter& filter);
std::vector<types::port_information> enumerate_serial_endpoints();

bool hid_node_has_ids(const std::string& node, const reader_filter& filter);
std::string hid_node_directory();

} // namespace communication::detail
