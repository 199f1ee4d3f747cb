// One discovered endpoint and the filter that picks the maker's USB readers.
#pragma once

#include <cstdint>
#include <string>

namespace communication {

// Values of the endpoint type byte; as a discovery mask, bit 0 asks for HID, bit 1 for serial.
inline constexpr std::uint8_t endpoint_type_usbhid = 1;
inline constexpr std::uint8_t endpoint_type_serial = 2;

struct reader_filter {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

inline constexpr reader_filter default_reader_filter{0x1FC9, 0x000B};

namespace types {

struct port_information {
    std::uint8_t type = 0;
    // HID: the serial-number string; serial: the device path (/dev/ttyUSB0).
    std::string address;
    std::string friendly_name;
    // What the connection opens: /dev/hidrawN, or the serial device path.
    std::string path;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;

    bool operator==(const port_information&) const = default;
};

} // namespace types
} // namespace communication
