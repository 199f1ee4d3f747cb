// Settings of a HID connection. The defaults are the library's; the configuration program
// passes its own.
#pragma once

namespace communication {

struct hid_settings {
    // How long an output report may stay pending before the write fails with operation_timed_out.
    unsigned write_wait_ms = 500;
    // The library addresses readers by serial number; the program may hold a device path.
    bool address_is_device_path = false;
};

} // namespace communication
