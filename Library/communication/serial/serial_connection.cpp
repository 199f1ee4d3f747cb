#include "communication/serial/serial_connection.h"

#include "communication/connection_errors.h"
#include "communication/serial/serial_address.h"

#include <utility>

namespace communication {

namespace {

using detail::raise_io_failure;
using detail::read_failed;
using detail::read_not_completed;
using detail::write_failed;
using detail::write_not_completed;

} // namespace

serial_connection::serial_connection(std::string address, serial_settings settings)
    : address_(std::move(address)), settings_(settings), port_(settings_) {
    detail::check_address(address_, __FILE__, __LINE__);
}

serial_connection::~serial_connection() {
    close();
}

void serial_connection::lock() {
    lock_.lock();
}

void serial_connection::unlock() {
    lock_.unlock();
}

bool serial_connection::try_lock() {
    return lock_.try_lock();
}

void serial_connection::open() {
    std::lock_guard guard(lock_);
    if (open_)
        return;
    if (const auto status = port_.open(serial_device_path(address_)); status != detail::open_status::ok)
        detail::raise_open_failure(status, __FILE__, __LINE__, address_);
    open_ = true;
}

void serial_connection::close() {
    std::lock_guard guard(lock_);
    if (!open_)
        return;
    port_.close();
    open_ = false;
}

std::size_t serial_connection::write(const void* buffer, std::size_t count) {
    detail::check_io_call(open_, buffer, __FILE__, __LINE__, write_failed, address_);
    if (count == 0)
        return 0;
    const auto result = port_.write(static_cast<const std::uint8_t*>(buffer), count);
    if (result.status != detail::io_status::ok)
        raise_io_failure(result.status, __FILE__, __LINE__, write_failed, write_not_completed, address_);
    return result.count;
}

std::size_t serial_connection::read(void* buffer, std::size_t max, unsigned timeout_ms) {
    detail::check_io_call(open_, buffer, __FILE__, __LINE__, read_failed, address_);
    if (max == 0)
        return 0;
    const auto result = port_.read(static_cast<std::uint8_t*>(buffer), max, timeout_ms);
    if (result.status != detail::io_status::ok)
        raise_io_failure(result.status, __FILE__, __LINE__, read_failed, read_not_completed, address_);
    return result.count;
}

std::size_t serial_connection::read_available(void* buffer, std::size_t max, unsigned timeout_ms) {
    detail::check_io_call(open_, buffer, __FILE__, __LINE__, read_failed, address_);
    if (max == 0)
        return 0;
    const auto result = port_.read_available(static_cast<std::uint8_t*>(buffer), max, timeout_ms);
    if (result.status != detail::io_status::ok)
        raise_io_failure(result.status, __FILE__, __LINE__, read_failed, read_not_completed, address_);
    return result.count;
}

void serial_connection::purge(purge_mode which) {
    switch (which) {
    case purge_mode::input:
        port_.purge(true, false);
        break;
    case purge_mode::output:
        port_.purge(false, true);
        break;
    case purge_mode::both:
        port_.purge(true, true);
        break;
    default:
        break;
    }
}

} // namespace communication
