// A throw-away sysfs and /dev tree describing HID readers and serial ports, with discovery
// pointed at it while the object lives.
#pragma once

#include "communication/tests/scoped_sysfs_roots.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace communication::testing {

// A descriptor with one vendor-page top-level collection and one unnumbered input and output
// report; lengths count the report-id byte as the connection does.
std::vector<std::uint8_t> vendor_report_descriptor(std::uint16_t usage_page, std::uint16_t input_length,
                                                   std::uint16_t output_length);

struct fake_hid_node {
    std::uint16_t vendor = 0x1FC9;
    std::uint16_t product = 0x000B;
    std::string serial = "AB12";
    std::string hid_name = "Kelvanto KV-Reader";
    // USB product string; with usb false the device hangs off no USB device at all.
    std::string usb_product = "KV-Reader USB";
    bool usb = true;
    std::vector<std::uint8_t> report_descriptor = vendor_report_descriptor(0xFF00, 65, 65);
    // hidrawN number; the next free one when negative.
    int index = -1;
    // What /dev/hidrawN leads to (a pty slave path for I/O tests); an empty file when empty.
    std::string node_target;
};

struct fake_tty_node {
    std::string name;
    // A tty without a device link is a virtual terminal, not a port.
    bool has_device = true;
    // Content of the `type` attribute of legacy ports.
    std::optional<std::string> uart_type;
    std::string driver;
    bool usb = false;
    std::string usb_manufacturer;
    std::string usb_product;
    // Newer kernels hang the tty below serial-base port and controller devices.
    bool below_serial_base = false;

    static fake_tty_node platform_port(std::string name, std::string driver,
                                       std::optional<std::string> uart_type = std::nullopt);
    static fake_tty_node usb_adapter(std::string name, std::string driver, std::string manufacturer,
                                     std::string product);
    static fake_tty_node virtual_terminal(std::string name);
};

class fake_device_tree {
public:
    fake_device_tree();
    ~fake_device_tree();
    fake_device_tree(const fake_device_tree&) = delete;
    fake_device_tree& operator=(const fake_device_tree&) = delete;

    const std::string& sys_root() const { return sys_; }
    const std::string& dev_root() const { return dev_; }

    // Returns the device node path, /dev/hidrawN under the fixture's dev root.
    std::string add_hidraw(const fake_hid_node& node);
    void add_tty(const fake_tty_node& node);

private:
    std::string root_;
    std::string sys_;
    std::string dev_;
    int next_hidraw_ = 0;
    int next_usb_port_ = 1;
    std::unique_ptr<scoped_sysfs_roots> roots_;
};

} // namespace communication::testing
