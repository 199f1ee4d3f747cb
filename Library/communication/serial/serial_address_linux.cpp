#include "communication/serial/serial_address.h"

namespace communication {

std::string serial_device_path(const std::string& address) {
    if (address.find('/') != std::string::npos)
        return address;
    return "/dev/" + address;
}

} // namespace communication
