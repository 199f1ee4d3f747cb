// What Windows discovery asks the device installation and HID services, as one small
// interface, and the rules that turn the answers into endpoints. The rules are plain code over
// the interface, so fixtures can stand in for devices (Wine offers none), and they build on any
// system; only the implementation over the system calls is Windows code.
#pragma once

#include "communication/port_information.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace communication::detail {

// Device strings are read into 512-byte buffers: this many UTF-16 units.
inline constexpr std::size_t device_string_units = 256;

// One device of the HID interface set, as its registry properties read.
struct setup_device_properties {
    // The setup class name; nullopt when the property cannot be read.
    std::optional<std::string> class_name;
    bool driver_readable = false;
};

struct hid_interface_set {
    // Device paths of the set's interfaces in the system's order; interfaces whose detail
    // record cannot be read are not in it.
    std::vector<std::string> interface_paths;
    std::vector<setup_device_properties> devices;
};

struct hid_ids {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

// One device interface opened for attribute queries only; closed when destroyed.
class hid_interface_handle {
public:
    virtual ~hid_interface_handle() = default;
    virtual std::optional<hid_ids> attributes() = 0;
    // The top-level usage page; nullopt when the preparsed data or the capabilities cannot be had.
    virtual std::optional<std::uint16_t> usage_page() = 0;
    // The string's buffer as the device filled it (at most device_string_units units, NUL
    // terminated or not); nullopt when the device refuses the string.
    virtual std::optional<std::u16string> serial_number() = 0;
    virtual std::optional<std::u16string> product() = 0;
};

// One device of the ports setup class.
struct port_device {
    // The "PortName" value of the device's hardware key; nullopt when the key cannot be opened
    // or the value cannot be read.
    std::optional<std::u16string> port_name;
    // The friendly-name property's buffer; nullopt when the property is missing.
    std::optional<std::u16string> friendly_name;
};

class windows_device_source {
public:
    virtual ~windows_device_source() = default;
    // Present devices exposing the HID device interface class.
    virtual hid_interface_set hid_interfaces() = 0;
    // nullptr when the path cannot be opened.
    virtual std::unique_ptr<hid_interface_handle> open_hid_interface(const std::string& path) = 0;
    // Present devices of the ports class, in the system's order.
    virtual std::vector<port_device> ports() = 0;
};

// The text up to the first NUL unit, UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view units);

// HID readers of the filter: vendor-defined usage page, in the order of the interfaces.
std::vector<types::port_information> list_hid_endpoints(windows_device_source& source,
                                                        const reader_filter& filter);
// Ports with a port name, addressed as \\.\ followed by it.
std::vector<types::port_information> list_serial_endpoints(windows_device_source& source);
// Whether the device behind an interface path carries the filter's ids.
bool interface_has_ids(windows_device_source& source, const std::string& path, const reader_filter& filter);

// What the Windows discovery backend asks; tests put a fixture in place, nullptr puts the
// system's services back. Defined by the Windows backend only.
std::shared_ptr<windows_device_source> current_windows_device_source();
void set_windows_device_source(std::shared_ptr<windows_device_source> source);

} // namespace communication::detail
