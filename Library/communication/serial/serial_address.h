// How a serial endpoint address becomes the device path that is opened.
#pragma once

#include <string>

namespace communication {

// A bare port name is taken as a node of the system's device namespace (ttyUSB0 under /dev,
// COM3 under \\.\); a path stays as written.
std::string serial_device_path(const std::string& address);

} // namespace communication
