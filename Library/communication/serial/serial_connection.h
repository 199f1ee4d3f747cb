// A reader line behind a serial port (RS-485 adapter), as one connection of the protocol.
#pragma once

#include "communication/abstract_io_interface.h"
#include "communication/serial/serial_port.h"
#include "communication/serial/serial_settings.h"

#include <atomic>
#include <mutex>
#include <string>

namespace communication {

class serial_connection final : public basic_connection {
public:
    // The address is the port path (/dev/ttyUSB0) or a bare name under /dev (ttyUSB0).
    // Throws std::invalid_argument for an empty address. The connection starts closed.
    explicit serial_connection(std::string address, serial_settings settings = {});
    ~serial_connection() override;
    serial_connection(const serial_connection&) = delete;
    serial_connection& operator=(const serial_connection&) = delete;

    // The connection lock; callers hold it around one request and its answer.
    void lock() override;
    void unlock() override;
    bool try_lock() override;

    std::size_t write(const void* buffer, std::size_t count) override;
    std::size_t read(void* buffer, std::size_t max, unsigned timeout_ms) override;
    std::size_t read_available(void* buffer, std::size_t max, unsigned timeout_ms) override;
    void purge(purge_mode which) override;

    std::uint8_t kind() const override { return 2; }
    std::string name() const override { return address_; }
    void open() override;
    void close() override;
    bool is_open() const override { return open_; }

    const serial_settings& settings() const { return settings_; }

private:
    std::recursive_mutex lock_;
    const std::string address_;
    const serial_settings settings_;
    std::atomic<bool> open_{false};
    detail::serial_port port_;
};

} // namespace communication
