// The Windows HID backend's open against what the system has. Wine offers no device with output
// reports, so reads and writes cannot run here; opens that must be refused can.
#include "communication/detail/windows_device_source.h"
#include "communication/hid/hid_connection.h"
#include "communication/hid/hid_device.h"
#include "communication/tests/api_error_of.h"
#include "errors/api_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using communication::hid_connection_ex;
using communication::hid_settings;
using communication::detail::hid_device;
using communication::detail::io_status;
using communication::detail::open_status;
using communication::testing::api_error_of;
using kv::errors::api_error;

constexpr char missing_interface[] =
    "\\\\?\\hid#vid_1fc9&pid_000b#gone#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Wine's virtual mouse and keyboard (vendor 0x845E): input reports only.
std::vector<std::string> wine_hid_interfaces() {
    const auto source = communication::detail::current_windows_device_source();
    std::vector<std::string> paths;
    for (const auto& path : source->hid_interfaces().interface_paths)
        if (const auto device = source->open_hid_interface(path))
            if (const auto ids = device->attributes(); ids && ids->vendor == 0x845E)
                paths.push_back(path);
    return paths;
}

TEST(WindowsHidDevice, MissingPathIsNotFoundAndStaysClosed) {
    hid_device device;
    EXPECT_EQ(device.open(missing_interface), open_status::not_found);
    EXPECT_EQ(device.input_report_length(), 0);
    EXPECT_EQ(device.output_report_length(), 0);
    std::uint8_t report[65] = {};
    EXPECT_EQ(device.read_report(report, sizeof report, 10).status, io_status::failed);
    EXPECT_EQ(device.write_report(report, sizeof report, 10).status, io_status::failed);
}

TEST(WindowsHidConnection, ReaderNotPresentIsInvalidPortName) {
    hid_connection_ex by_serial("AB12");
    EXPECT_EQ(api_error_of([&] { by_serial.open(); }), api_error::invalid_port_name);
    hid_connection_ex by_path(missing_interface, hid_settings{500, true});
    EXPECT_EQ(api_error_of([&] { by_path.open(); }), api_error::invalid_port_name);
    EXPECT_FALSE(by_path.is_open());
}

// The protocol needs output reports; a device without them is refused after its handle opened,
// and that handle is given back, so the next open gets as far again.
TEST(WindowsHidDevice, DeviceWithoutOutputReportsIsRefused) {
    const auto paths = wine_hid_interfaces();
    if (paths.empty())
        GTEST_SKIP() << "no Wine virtual HID device on this system";
    for (const auto& path : paths) {
        hid_device device;
        EXPECT_EQ(device.open(path), open_status::configuration_failed) << path;
        EXPECT_EQ(device.output_report_length(), 0) << path;
        hid_connection_ex connection(path, hid_settings{500, true});
        EXPECT_EQ(api_error_of([&] { connection.open(); }), api_error::connection_configuration_fail) << path;
        EXPECT_FALSE(connection.is_open()) << path;
    }
}

} // namespace
