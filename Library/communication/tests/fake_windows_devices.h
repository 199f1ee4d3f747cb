// A table of HID interfaces and ports standing in for the Windows device installation and HID
// services, so that discovery's decisions can be run where no such devices exist.
#pragma once

#include "communication/detail/windows_device_source.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace communication::testing {

// One HID device interface; the defaults describe a reader.
struct fake_hid_interface {
    std::string path = "\\\\?\\hid#vid_1fc9&pid_000b#reader";
    bool opens = true;
    std::optional<detail::hid_ids> ids = detail::hid_ids{0x1FC9, 0x000B};
    std::optional<std::uint16_t> usage_page = 0xFF00;
    // Buffers as the device fills them; nullopt when it refuses the string.
    std::optional<std::u16string> serial_number = u"AB12";
    std::optional<std::u16string> product = u"KV-Reader USB";
};

class fake_windows_devices final : public detail::windows_device_source {
public:
    // The HID set's devices, as the class check reads them.
    std::vector<detail::setup_device_properties> hid_set_devices{{"HIDClass", true}};
    std::vector<fake_hid_interface> hid;
    std::vector<detail::port_device> port_devices;

    detail::hid_interface_set hid_interfaces() override;
    std::unique_ptr<detail::hid_interface_handle> open_hid_interface(const std::string& path) override;
    std::vector<detail::port_device> ports() override;

    // How often each path was opened, and how many handles are open now.
    std::map<std::string, int> opens_of_path;
    int open_handles = 0;
    // Calls of hid_interfaces() and ports().
    int set_queries = 0;
};

// A port device whose hardware key holds PortName `name`, with a friendly name.
detail::port_device fake_port(std::u16string name,
                              std::optional<std::u16string> friendly_name = std::nullopt);

} // namespace communication::testing
