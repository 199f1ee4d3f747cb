// How a serial endpoint address becomes the device path that is opened.
#pragma once

#include <string>

namespace communication {

// A bare port name (ttyUSB0) is taken as a node under /dev; a path stays as written.
std::string serial_device_path(const std::string& address);

} // namespace communication
