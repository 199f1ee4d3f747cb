#include "communication/detail/windows_device_source.h"

namespace communication::detail {

namespace {

// Readers talk over a vendor-defined page; keyboards and the like share the ids on some boards.
constexpr std::uint16_t first_vendor_usage_page = 0xFF00;

constexpr char serial_device_prefix[] = "\\\\.\\";

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::string text_of(const std::optional<std::u16string>& units) {
    return units ? utf8_from_utf16(*units) : std::string();
}

// The walk starts at the set's first device whatever the interface, so its answer holds for
// every interface of the set. A property that cannot be read ends it.
bool set_has_hid_class_driver(const std::vector<setup_device_properties>& devices) {
    for (const auto& device : devices) {
        if (!device.class_name)
            return false;
        if (*device.class_name == "HIDClass")
            return device.driver_readable;
    }
    return false;
}

bool same_ids(const hid_ids& ids, const reader_filter& filter) {
    return ids.vendor == filter.vendor && ids.product == filter.product;
}

} // namespace

std::string utf8_from_utf16(std::u16string_view units) {
    units = units.substr(0, units.find(u'\0'));
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

std::vector<types::port_information> list_hid_endpoints(windows_device_source& source,
                                                        const reader_filter& filter) {
    std::vector<types::port_information> ports;
    const auto set = source.hid_interfaces();
    if (!set_has_hid_class_driver(set.devices))
        return ports;
    for (const auto& path : set.interface_paths) {
        const auto device = source.open_hid_interface(path);
        if (!device)
            continue;
        const auto ids = device->attributes();
        if (!ids || !same_ids(*ids, filter))
            continue;
        const auto page = device->usage_page();
        if (!page || *page < first_vendor_usage_page)
            continue;
        types::port_information port;
        port.type = endpoint_type_usbhid;
        // Without a serial number the reader is listed all the same, though it cannot be opened.
        port.address = text_of(device->serial_number());
        port.friendly_name = text_of(device->product());
        port.path = path;
        port.vendor_id = ids->vendor;
        port.product_id = ids->product;
        ports.push_back(std::move(port));
    }
    return ports;
}

std::vector<types::port_information> list_serial_endpoints(windows_device_source& source) {
    std::vector<types::port_information> ports;
    for (const auto& device : source.ports()) {
        if (!device.port_name)
            continue;
        const auto name = utf8_from_utf16(*device.port_name);
        // Nothing could open "\\.\" alone.
        if (name.empty())
            continue;
        types::port_information port;
        port.type = endpoint_type_serial;
        port.address = serial_device_prefix + name;
        port.friendly_name = text_of(device.friendly_name);
        port.path = port.address;
        ports.push_back(std::move(port));
    }
    return ports;
}

bool interface_has_ids(windows_device_source& source, const std::string& path, const reader_filter& filter) {
    const auto device = source.open_hid_interface(path);
    if (!device)
        return false;
    const auto ids = device->attributes();
    return ids && same_ids(*ids, filter);
}

} // namespace communication::detail
