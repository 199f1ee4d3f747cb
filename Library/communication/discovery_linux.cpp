// Discovery from sysfs: hidraw nodes of the maker's readers and tty devices backed by hardware.
#include "communication/discovery_backend.h"
#include "communication/hid/hidraw_sysfs.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>

namespace communication::detail {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return content;
}

// Attribute files end in a newline.
std::string read_attribute(const fs::path& file) {
    auto text = read_file(file).value_or(std::string());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Names with their numbers compared as numbers, so hidraw2 comes before hidraw10.
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9';
        const bool db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && a[ie] == '0')
                ++ie;
            while (je < b.size() && b[je] == '0')
                ++je;
            std::size_t ae = ie;
            std::size_t be = je;
            while (ae < a.size() && a[ae] >= '0' && a[ae] <= '9')
                ++ae;
            while (be < b.size() && b[be] >= '0' && b[be] <= '9')
                ++be;
            if (ae - ie != be - je)
                return ae - ie < be - je;
            const int c = a.compare(ie, ae - ie, b, je, be - je);
            if (c != 0)
                return c < 0;
            i = ae;
            j = be;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

std::vector<std::string> sorted_entries(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), natural_less);
    return names;
}

std::optional<fs::path> resolved(const fs::path& link) {
    std::error_code ec;
    auto target = fs::canonical(link, ec);
    if (ec)
        return std::nullopt;
    return target;
}

// The USB device a sysfs device hangs below, if any: the nearest ancestor with idVendor.
std::optional<fs::path> usb_ancestor(fs::path device, const fs::path& sys_root) {
    std::error_code ec;
    while (!device.empty() && device != sys_root && device != device.root_path()) {
        if (fs::exists(device / "idVendor", ec))
            return device;
        device = device.parent_path();
    }
    return std::nullopt;
}

// Newer kernels put serial-base port and controller devices between a tty and the hardware;
// their drivers ("port", "ctrl") say nothing about it.
fs::path hardware_of(fs::path device) {
    while (device.has_parent_path() && device != device.root_path()) {
        const auto subsystem = resolved(device / "subsystem");
        if (!subsystem || subsystem->filename() != "serial-base")
            break;
        device = device.parent_path();
    }
    return device;
}

std::string join_words(const std::string& a, const std::string& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + " " + b;
}

std::optional<std::uint32_t> parse_hex(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

struct hid_uevent {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string name;
    std::string uniq;
};

// HID_ID=0003:00001FC9:0000000B (bus:vendor:product).
std::optional<hid_uevent> parse_hid_uevent(const std::string& text) {
    hid_uevent result;
    bool have_id = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "HID_ID") {
            const auto first = value.find(':');
            if (first == std::string::npos)
                return std::nullopt;
            const auto second = value.find(':', first + 1);
            if (second == std::string::npos)
                return std::nullopt;
            const auto vendor = parse_hex(std::string_view(value).substr(first + 1, second - first - 1));
            const auto product = parse_hex(std::string_view(value).substr(second + 1));
            if (!vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF)
                return std::nullopt;
            result.vendor = static_cast<std::uint16_t>(*vendor);
            result.product = static_cast<std::uint16_t>(*product);
            have_id = true;
        } else if (key == "HID_NAME") {
            result.name = value;
        } else if (key == "HID_UNIQ") {
            result.uniq = value;
        }
    }
    if (!have_id)
        return std::nullopt;
    return result;
}

struct hid_device_entry {
    fs::path device;
    hid_uevent ids;
};

// The HID device behind a hidraw node, when its ids are the filter's.
std::optional<hid_device_entry> matching_hid_device(const sysfs_roots& roots, const std::string& node,
                                                    const reader_filter& filter) {
    const auto device = resolved(fs::path(roots.sys) / "class" / "hidraw" / node / "device");
    if (!device)
        return std::nullopt;
    const auto uevent = read_file(*device / "uevent");
    if (!uevent)
        return std::nullopt;
    const auto ids = parse_hid_uevent(*uevent);
    if (!ids || ids->vendor != filter.vendor || ids->product != filter.product)
        return std::nullopt;
    return hid_device_entry{*device, *ids};
}

std::optional<types::port_information> hid_endpoint(const sysfs_roots& roots, const std::string& node,
                                                    const reader_filter& filter) {
    const fs::path sys_root(roots.sys);
    const auto entry = matching_hid_device(roots, node, filter);
    if (!entry)
        return std::nullopt;
    const auto& device = entry->device;
    const auto& ids = entry->ids;

    const auto caps = hidraw_node_capabilities(roots, node);
    // Readers talk over a vendor-defined page; keyboards and the like share the ids on some boards.
    if (!caps || caps->usage_page < 0xFF00)
        return std::nullopt;

    types::port_information port;
    port.type = endpoint_type_usbhid;
    port.address = ids.uniq;
    if (const auto usb = usb_ancestor(device, resolved(sys_root).value_or(sys_root)))
        port.friendly_name = read_attribute(*usb / "product");
    if (port.friendly_name.empty())
        port.friendly_name = ids.name;
    port.path = (fs::path(roots.dev) / node).string();
    port.vendor_id = ids.vendor;
    port.product_id = ids.product;
    return port;
}

std::optional<types::port_information> serial_endpoint(const sysfs_roots& roots, const std::string& name) {
    const fs::path sys_root(roots.sys);
    const fs::path entry = sys_root / "class" / "tty" / name;
    const auto device = resolved(entry / "device");
    if (!device)
        return std::nullopt;
    // The 8250 driver registers every legacy port; one without a UART behind it says type 0.
    if (name.starts_with("ttyS") && read_attribute(entry / "type") == "0")
        return std::nullopt;

    types::port_information port;
    port.type = endpoint_type_serial;
    port.address = (fs::path(roots.dev) / name).string();
    port.path = port.address;
    if (const auto usb = usb_ancestor(*device, resolved(sys_root).value_or(sys_root)))
        port.friendly_name =
            join_words(read_attribute(*usb / "manufacturer"), read_attribute(*usb / "product"));
    if (port.friendly_name.empty()) {
        if (const auto driver = resolved(hardware_of(*device) / "driver"))
            port.friendly_name = driver->filename().string();
    }
    return port;
}

} // namespace

std::vector<types::port_information> enumerate_hid_endpoints(const reader_filter& filter) {
    const auto roots = current_sysfs_roots();
    std::vector<types::port_information> ports;
    for (const auto& node : sorted_entries(fs::path(roots.sys) / "class" / "hidraw"))
        if (auto port = hid_endpoint(roots, node, filter))
            ports.push_back(std::move(*port));
    return ports;
}

std::optional<hid::report_capabilities> hidraw_node_capabilities(const sysfs_roots& roots,
                                                                 const std::string& node) {
    const auto descriptor =
        read_file(fs::path(roots.sys) / "class" / "hidraw" / node / "device" / "report_descriptor");
    if (!descriptor)
        return std::nullopt;
    return hid::parse_report_descriptor(reinterpret_cast<const std::uint8_t*>(descriptor->data()),
                                        descriptor->size());
}

bool hid_node_has_ids(const std::string& node, const reader_filter& filter) {
    return matching_hid_device(current_sysfs_roots(), node, filter).has_value();
}

std::string hid_node_directory() {
    return current_sysfs_roots().dev;
}

std::vector<types::port_information> enumerate_serial_endpoints() {
    const auto roots = current_sysfs_roots();
    std::vector<types::port_information> ports;
    for (const auto& name : sorted_entries(fs::path(roots.sys) / "class" / "tty"))
        if (auto port = serial_endpoint(roots, name))
            ports.push_back(std::move(*port));
    return ports;
}

} // namespace communication::detail
