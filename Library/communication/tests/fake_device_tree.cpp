#include "communication/tests/fake_device_tree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace communication::testing {

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string hex4(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

fs::path make_usb_device(const fs::path& sys, int port, std::uint16_t vendor, std::uint16_t product,
                         const std::string& manufacturer, const std::string& product_name) {
    const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + std::to_string(port));
    write_file(usb / "idVendor", hex4(vendor, 4) + "\n");
    write_file(usb / "idProduct", hex4(product, 4) + "\n");
    if (!manufacturer.empty())
        write_file(usb / "manufacturer", manufacturer + "\n");
    if (!product_name.empty())
        write_file(usb / "product", product_name + "\n");
    return usb / ("1-" + std::to_string(port) + ":1.0");
}

void item(std::vector<std::uint8_t>& d, std::uint8_t prefix, std::uint32_t value) {
    if (value <= 0xFF) {
        d.push_back(static_cast<std::uint8_t>(prefix | 1));
        d.push_back(static_cast<std::uint8_t>(value));
    } else {
        d.push_back(static_cast<std::uint8_t>(prefix | 2));
        d.push_back(static_cast<std::uint8_t>(value));
        d.push_back(static_cast<std::uint8_t>(value >> 8));
    }
}

} // namespace

fake_tty_node fake_tty_node::platform_port(std::string name, std::string driver,
                                           std::optional<std::string> uart_type) {
    fake_tty_node node;
    node.name = std::move(name);
    node.driver = std::move(driver);
    node.uart_type = std::move(uart_type);
    return node;
}

fake_tty_node fake_tty_node::usb_adapter(std::string name, std::string driver, std::string manufacturer,
                                         std::string product) {
    fake_tty_node node;
    node.name = std::move(name);
    node.driver = std::move(driver);
    node.usb = true;
    node.usb_manufacturer = std::move(manufacturer);
    node.usb_product = std::move(product);
    return node;
}

fake_tty_node fake_tty_node::virtual_terminal(std::string name) {
    fake_tty_node node;
    node.name = std::move(name);
    node.has_device = false;
    return node;
}

std::vector<std::uint8_t> vendor_report_descriptor(std::uint16_t usage_page, std::uint16_t input_length,
                                                   std::uint16_t output_length) {
    std::vector<std::uint8_t> d;
    d.insert(d.end(),
             {0x06, static_cast<std::uint8_t>(usage_page), static_cast<std::uint8_t>(usage_page >> 8)});
    d.insert(d.end(), {0x09, 0x01, 0xA1, 0x01});       // usage 1, application collection
    d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00}); // logical 0..255
    d.insert(d.end(), {0x75, 0x08});                   // 8-bit fields
    if (input_length > 1) {
        item(d, 0x94, input_length - 1u);            // report count
        d.insert(d.end(), {0x09, 0x01, 0x81, 0x02}); // input
    }
    if (output_length > 1) {
        item(d, 0x94, output_length - 1u);
        d.insert(d.end(), {0x09, 0x01, 0x91, 0x02}); // output
    }
    d.push_back(0xC0);
    return d;
}

fake_device_tree::fake_device_tree() {
    std::string pattern = (fs::temp_directory_path() / "kv-devtree-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    sys_ = root_ + "/sys";
    dev_ = root_ + "/dev";
    fs::create_directories(fs::path(sys_) / "class/hidraw");
    fs::create_directories(fs::path(sys_) / "class/tty");
    fs::create_directories(dev_);
    roots_ = std::make_unique<scoped_sysfs_roots>(sys_, dev_);
}

fake_device_tree::~fake_device_tree() {
    roots_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string fake_device_tree::add_hidraw(const fake_hid_node& node) {
    const int index = node.index >= 0 ? node.index : next_hidraw_;
    next_hidraw_ = std::max(next_hidraw_, index + 1);
    const fs::path sys(sys_);
    const std::string hid_dir_name = hex4(node.usb ? 3 : 5, 4) + ":" + hex4(node.vendor, 4) + ":" +
                                     hex4(node.product, 4) + "." + hex4(index + 1, 4);
    const fs::path parent = node.usb ? make_usb_device(sys, next_usb_port_++, node.vendor, node.product,
                                                       "Kelvanto", node.usb_product)
                                     : sys / "devices/virtual/misc/uhid";
    const fs::path hid = parent / hid_dir_name;
    write_file(hid / "uevent",
               "DRIVER=hid-generic\nHID_ID=" + hex4(node.usb ? 3 : 5, 4) + ":" + hex4(node.vendor, 8) + ":" +
                   hex4(node.product, 8) + "\nHID_NAME=" + node.hid_name +
                   "\nHID_PHYS=usb-0000:00:14.0-1/input0\nHID_UNIQ=" + node.serial + "\nMODALIAS=hid:fake\n");
    write_file(hid / "report_descriptor",
               std::string(node.report_descriptor.begin(), node.report_descriptor.end()));

    const std::string name = "hidraw" + std::to_string(index);
    const fs::path hidraw = hid / "hidraw" / name;
    fs::create_directories(hidraw);
    fs::create_directory_symlink("../..", hidraw / "device");
    fs::create_directory_symlink(hidraw, sys / "class/hidraw" / name);

    const fs::path dev_node = fs::path(dev_) / name;
    if (node.node_target.empty())
        write_file(dev_node, "");
    else
        fs::create_symlink(node.node_target, dev_node);
    return dev_node.string();
}

void fake_device_tree::add_tty(const fake_tty_node& node) {
    const fs::path sys(sys_);
    if (!node.has_device) {
        const fs::path tty = sys / "devices/virtual/tty" / node.name;
        fs::create_directories(tty);
        fs::create_directory_symlink(tty, sys / "class/tty" / node.name);
        return;
    }
    const fs::path device =
        node.usb ? make_usb_device(sys, next_usb_port_++, 0x0403, 0x6001, node.usb_manufacturer,
                                   node.usb_product) /
                       node.name
                 : sys / "devices/platform" / (node.driver.empty() ? "serial" : node.driver) / node.name;
    fs::create_directories(device);
    if (!node.driver.empty()) {
        const fs::path driver = sys / "bus/platform/drivers" / node.driver;
        fs::create_directories(driver);
        fs::create_directory_symlink(driver, device / "driver");
    }
    fs::path tty_parent = device;
    if (node.below_serial_base) {
        const fs::path bus = sys / "bus/serial-base";
        fs::create_directories(bus / "drivers/port");
        fs::create_directories(bus / "drivers/ctrl");
        const fs::path ctrl = device / (node.name + ":0");
        const fs::path port = ctrl / (node.name + ":0.0");
        fs::create_directories(port);
        fs::create_directory_symlink(bus, ctrl / "subsystem");
        fs::create_directory_symlink(bus / "drivers/ctrl", ctrl / "driver");
        fs::create_directory_symlink(bus, port / "subsystem");
        fs::create_directory_symlink(bus / "drivers/port", port / "driver");
        tty_parent = port;
    }
    const fs::path tty = tty_parent / "tty" / node.name;
    fs::create_directories(tty);
    fs::create_directory_symlink("../..", tty / "device");
    if (node.uart_type)
        write_file(tty / "type", *node.uart_type + "\n");
    fs::create_directory_symlink(tty, sys / "class/tty" / node.name);
}

} // namespace communication::testing
