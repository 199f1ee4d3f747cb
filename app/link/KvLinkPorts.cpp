#include "KvLinkPorts.h"

#include "communication/hid/hid_connection.h"
#include "communication/serial/serial_connection.h"

std::unique_ptr<communication::basic_connection> KvMakeComPort(const std::string& portName) {
    communication::serial_settings settings;
    settings.baud_rate = 9600;
    settings.read_interval_ms = KvComIntervalMs;
    settings.read_total_ms = KvComTotalMs;
    settings.write_total_ms = KvComWriteTotalMs;
    return std::make_unique<communication::serial_connection>(portName, settings);
}

std::unique_ptr<communication::basic_connection> KvMakeHidDevice(const std::string& devicePath) {
    communication::hid_settings settings;
    settings.address_is_device_path = true;
    return std::make_unique<communication::hid_connection_ex>(devicePath, settings);
}
