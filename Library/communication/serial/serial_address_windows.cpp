#include "communication/serial/serial_address.h"

namespace communication {

std::string serial_device_path(const std::string& address) {
    // COM10 and above open only through the device namespace, so bare names always go there.
    for (const char* prefix : {R"(\\.\)", R"(\\?\)"})
        if (address.rfind(prefix, 0) == 0)
            return address;
    return R"(\\.\)" + address;
}

} // namespace communication
