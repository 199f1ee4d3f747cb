#include "communication/tests/fake_windows_devices.h"

namespace communication::testing {

namespace {

class fake_handle final : public detail::hid_interface_handle {
public:
    fake_handle(const fake_hid_interface& device, int& open_handles)
        : device_(device), open_handles_(open_handles) {
        ++open_handles_;
    }
    ~fake_handle() override { --open_handles_; }
    fake_handle(const fake_handle&) = delete;
    fake_handle& operator=(const fake_handle&) = delete;

    std::optional<detail::hid_ids> attributes() override { return device_.ids; }
    std::optional<std::uint16_t> usage_page() override { return device_.usage_page; }
    std::optional<std::u16string> serial_number() override { return device_.serial_number; }
    std::optional<std::u16string> product() override { return device_.product; }

private:
    fake_hid_interface device_;
    int& open_handles_;
};

} // namespace

detail::hid_interface_set fake_windows_devices::hid_interfaces() {
    ++set_queries;
    detail::hid_interface_set set;
    for (const auto& device : hid)
        set.interface_paths.push_back(device.path);
    set.devices = hid_set_devices;
    return set;
}

std::unique_ptr<detail::hid_interface_handle>
fake_windows_devices::open_hid_interface(const std::string& path) {
    ++opens_of_path[path];
    for (const auto& device : hid)
        if (device.path == path && device.opens)
            return std::make_unique<fake_handle>(device, open_handles);
    return nullptr;
}

std::vector<detail::port_device> fake_windows_devices::ports() {
    ++set_queries;
    return port_devices;
}

detail::port_device fake_port(std::u16string name, std::optional<std::u16string> friendly_name) {
    return detail::port_device{std::move(name), std::move(friendly_name)};
}

} // namespace communication::testing
