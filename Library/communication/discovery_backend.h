// What each platform provides to endpoint discovery.
#pragma once

#include "communication/port_information.h"

#include <vector>

namespace communication::detail {

std::vector<types::port_information> enumerate_hid_endpoints(const reader_filter& filter);
std::vector<types::port_information> enumerate_serial_endpoints();

} // namespace communication::detail
