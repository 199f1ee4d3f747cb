// Discovery through the device installation services and the HID library. The system calls
// live in system_device_source; what is listed is decided in windows_device_source.cpp.
#include "communication/detail/windows_device_source.h"
#include "communication/discovery_backend.h"
#include "communication/owned_handle.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// The HID library's headers declare C functions without saying so to C++.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <array>
#include <mutex>
#include <utility>

namespace communication::detail {

namespace {

constexpr GUID hid_interface_class{
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID ports_setup_class{
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

constexpr DWORD setup_property_bytes = 256;
constexpr DWORD device_string_bytes = device_string_units * sizeof(WCHAR);

class device_set {
public:
    explicit device_set(HDEVINFO set) : set_(set) {}
    ~device_set() {
        if (valid())
            SetupDiDestroyDeviceInfoList(set_);
    }
    device_set(const device_set&) = delete;
    device_set& operator=(const device_set&) = delete;

    bool valid() const { return set_ != INVALID_HANDLE_VALUE; }
    HDEVINFO get() const { return set_; }

private:
    HDEVINFO set_;
};

std::u16string units_of(const WCHAR* text, std::size_t count) {
    return std::u16string(text, text + count);
}

std::optional<std::string> interface_path(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& entry) {
    DWORD required = 0;
    if (SetupDiGetDeviceInterfaceDetailA(set, &entry, nullptr, 0, &required, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return std::nullopt;
    auto storage = std::make_unique<std::byte[]>(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.get());
    // The size of the fixed part as this build lays the record out (5 on 32-bit, 8 on 64-bit).
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &entry, detail, required, nullptr, nullptr))
        return std::nullopt;
    return std::string(detail->DevicePath);
}

std::optional<std::string> text_property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    std::array<char, setup_property_bytes + 1> buffer{};
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, property, nullptr,
                                           reinterpret_cast<BYTE*>(buffer.data()), setup_property_bytes,
                                           nullptr))
        return std::nullopt;
    return std::string(buffer.data());
}

// A 512-byte buffer as the system filled it; the reader of it stops at the first NUL.
template <typename Query> std::optional<std::u16string> device_string(Query query) {
    std::array<WCHAR, device_string_units> buffer{};
    if (!query(buffer.data(), device_string_bytes))
        return std::nullopt;
    return units_of(buffer.data(), buffer.size());
}

class system_hid_interface final : public hid_interface_handle {
public:
    explicit system_hid_interface(HANDLE file) : file_(file) {}

    std::optional<hid_ids> attributes() override {
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof(attributes);
        if (!HidD_GetAttributes(file_.get(), &attributes))
            return std::nullopt;
        return hid_ids{attributes.VendorID, attributes.ProductID};
    }

    std::optional<std::uint16_t> usage_page() override {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(file_.get(), &preparsed))
            return std::nullopt;
        HIDP_CAPS caps{};
        const bool have_caps = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
        HidD_FreePreparsedData(preparsed);
        if (!have_caps)
            return std::nullopt;
        return caps.UsagePage;
    }

    std::optional<std::u16string> serial_number() override {
        return device_string([this](WCHAR* buffer, DWORD bytes) {
            return HidD_GetSerialNumberString(file_.get(), buffer, bytes);
        });
    }

    std::optional<std::u16string> product() override {
        return device_string(
            [this](WCHAR* buffer, DWORD bytes) { return HidD_GetProductString(file_.get(), buffer, bytes); });
    }

private:
    owned_handle file_;
};

std::optional<std::u16string> port_name(HKEY key) {
    DWORD size = 0;
    if (RegQueryValueExW(key, L"PortName", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::u16string units((size + sizeof(WCHAR) - 1) / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(key, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(units.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    units.resize(size / sizeof(WCHAR));
    return units;
}

class system_device_source final : public windows_device_source {
public:
    hid_interface_set hid_interfaces() override {
        hid_interface_set result;
        const device_set set(SetupDiGetClassDevsA(&hid_interface_class, nullptr, nullptr,
                                                  DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        if (!set.valid())
            return result;
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof(entry);
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hid_interface_class, i, &entry);
             ++i)
            if (auto path = interface_path(set.get(), entry))
                result.interface_paths.push_back(std::move(*path));
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set.get(), i, &device); ++i)
            result.devices.push_back({text_property(set.get(), device, SPDRP_CLASS),
                                      text_property(set.get(), device, SPDRP_DRIVER).has_value()});
        return result;
    }

    std::unique_ptr<hid_interface_handle> open_hid_interface(const std::string& path) override {
        // No access asked: attributes and strings need none, and a device another program holds
        // open still answers.
        const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return nullptr;
        return std::make_unique<system_hid_interface>(file);
    }

    std::vector<port_device> ports() override {
        std::vector<port_device> result;
        const device_set set(SetupDiGetClassDevsA(&ports_setup_class, nullptr, nullptr, DIGCF_PRESENT));
        if (!set.valid())
            return result;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set.get(), i, &device); ++i) {
            port_device port;
            const HKEY key =
                SetupDiOpenDevRegKey(set.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            if (key != INVALID_HANDLE_VALUE) {
                port.port_name = port_name(key);
                RegCloseKey(key);
            }
            port.friendly_name = device_string([&](WCHAR* buffer, DWORD bytes) {
                return SetupDiGetDeviceRegistryPropertyW(set.get(), &device, SPDRP_FRIENDLYNAME, nullptr,
                                                         reinterpret_cast<BYTE*>(buffer), bytes, nullptr);
            });
            result.push_back(std::move(port));
        }
        return result;
    }
};

std::mutex source_mutex;
std::shared_ptr<windows_device_source> source_in_use;

} // namespace

std::shared_ptr<windows_device_source> current_windows_device_source() {
    std::lock_guard guard(source_mutex);
    if (!source_in_use)
        source_in_use = std::make_shared<system_device_source>();
    return source_in_use;
}

void set_windows_device_source(std::shared_ptr<windows_device_source> source) {
    std::lock_guard guard(source_mutex);
    source_in_use = std::move(source);
}

std::vector<types::port_information> enumerate_hid_endpoints(const reader_filter& filter) {
    return list_hid_endpoints(*current_windows_device_source(), filter);
}

std::vector<types::port_information> enumerate_serial_endpoints() {
    return list_serial_endpoints(*current_windows_device_source());
}

// On Windows a node is a device interface path.
bool hid_node_has_ids(const std::string& node, const reader_filter& filter) {
    return interface_has_ids(*current_windows_device_source(), node, filter);
}

// Interface paths do not live in a directory one could watch; arrivals are announced as device
// notifications instead.
std::string hid_node_directory() {
    return std::string();
}

} // namespace communication::detail
