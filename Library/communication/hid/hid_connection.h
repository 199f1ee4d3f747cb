// A USB reader behind a HID device, as one connection of the protocol: each write is one
// output report, each read one input report.
#pragma once

#include "communication/abstract_io_interface.h"
#include "communication/hid/hid_device.h"
#include "communication/hid/hid_settings.h"

#include <atomic>
#include <mutex>
#include <string>

namespace communication {

class hid_connection_ex final : public basic_connection {
public:
    // The address is the reader's serial-number string (letter case does not matter), or its
    // device path when the settings say so. Throws std::invalid_argument for an empty address.
    explicit hid_connection_ex(std::string address, hid_settings settings = {});
    ~hid_connection_ex() override;
    hid_connection_ex(const hid_connection_ex&) = delete;
    hid_connection_ex& operator=(const hid_connection_ex&) = delete;

    void lock() override;
    void unlock() override;
    bool try_lock() override;

    // Sends at most output_report_length() - 1 bytes as one report; returns how many went.
    std::size_t write(const void* buffer, std::size_t count) override;
    // Stores up to `max` bytes of one input report.
    std::size_t read(void* buffer, std::size_t max, unsigned timeout_ms) override;
    bool reads_whole_reports() const override { return true; }

    std::uint8_t kind() const override { return 2; }
    std::string name() const override { return address_; }
    void open() override;
    void close() override;
    bool is_open() const override { return open_; }

    // Report lengths with the report-id byte; 0 while closed.
    std::uint16_t input_report_length() const { return device_.input_report_length(); }
    std::uint16_t output_report_length() const { return device_.output_report_length(); }

private:
    std::string find_device_path() const;

    std::recursive_mutex lock_;
    const std::string address_;
    const hid_settings settings_;
    std::atomic<bool> open_{false};
    detail::hid_device device_;
};

} // namespace communication
