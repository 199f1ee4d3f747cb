// One open HID device of the operating system, moving whole reports.
#pragma once

#include "communication/io_status.h"

#include <cstdint>
#include <memory>
#include <string>

namespace communication::detail {

class hid_device {
public:
    hid_device();
    ~hid_device();
    hid_device(const hid_device&) = delete;
    hid_device& operator=(const hid_device&) = delete;

    // Opens the device path and learns its report lengths; on failure it stays closed.
    open_status open(const std::string& path);
    void close();

    // Report lengths with the report-id byte, as the device describes them.
    std::uint16_t input_report_length() const;
    std::uint16_t output_report_length() const;

    // Sends one whole report, report id first; timed_out when it is still pending after wait_ms.
    io_result write_report(const std::uint8_t* report, std::size_t length, unsigned wait_ms);
    // Receives one input report as the system hands it over (unnumbered reports without the id).
    io_result read_report(std::uint8_t* report, std::size_t capacity, unsigned timeout_ms);

private:
    struct native;
    std::unique_ptr<native> native_;
};

} // namespace communication::detail
