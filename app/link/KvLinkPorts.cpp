#include "KvLinkPorts.h"

#include "communication/hid/hid_connection.h"
#include "communication/serial/serial_address.h"
#include "communication/serial/serial_connection.h"
#include "errors/api_error.h"

#include <QFileInfo>

namespace {

using kv::errors::api_error;

struct TOpenFailureText {
    api_error Error;
    const char* Serial;
    const char* Hid;
};

const TOpenFailureText OpenFailureTexts[] = {
    {api_error::invalid_port_name, "no such file", "no such file"},
    {api_error::port_busy, "busy (in use by another program)", "busy (in use by another program)"},
    {api_error::connection_configuration_fail, "not a serial port", "not a reader's HID device"},
};

} // namespace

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

std::string KvOpenFailureText(const std::exception& failure, const std::string& name, bool serial) {
    if (name.empty())
        return serial ? "no port given" : "no device given";
    const std::string path = serial ? communication::serial_device_path(name) : name;
    std::string reason = failure.what();
    if (const auto* api = dynamic_cast<const kv::errors::api_exception*>(&failure)) {
        const auto error = static_cast<api_error>(api->code().value());
        for (const TOpenFailureText& row : OpenFailureTexts)
            if (row.Error == error)
                reason = serial ? row.Serial : row.Hid;
        // The transport counts a refused permission as busy; the file's modes tell them apart.
        const QFileInfo file(QString::fromStdString(path));
        if (error == api_error::port_busy && !(file.isReadable() && file.isWritable()))
            reason = "permission denied";
    }
    return "cannot open " + path + ": " + reason;
}
