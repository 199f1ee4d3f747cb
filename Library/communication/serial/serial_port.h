// One open serial port of the operating system, with the read and write completion rules of
// serial_settings. The connection above it owns locking and error reporting.
#pragma once

#include "communication/io_status.h"
#include "communication/serial/serial_settings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace communication::detail {

class serial_port {
public:
    explicit serial_port(const serial_settings& settings);
    ~serial_port();
    serial_port(const serial_port&) = delete;
    serial_port& operator=(const serial_port&) = delete;

    // Opens exclusively and configures the line; on failure the port stays closed.
    open_status open(const std::string& path);
    void close();

    io_result write(const std::uint8_t* data, std::size_t count);
    // Completes when `max` bytes are in, after the inter-byte gap, or at the total time-out
    // (ok, possibly 0 bytes); timed_out when the caller's time-out passes first with nothing in.
    io_result read(std::uint8_t* data, std::size_t max, unsigned caller_timeout_ms);
    // Waits for input, then takes what is there with one read (1..max bytes). With nothing by
    // the total time-out: ok and 0 bytes; by the caller's time-out first: timed_out.
    io_result read_available(std::uint8_t* data, std::size_t max, unsigned caller_timeout_ms);
    void purge(bool input, bool output);

private:
    struct native;
    serial_settings settings_;
    std::unique_ptr<native> native_;
};

} // namespace communication::detail
