#include "communication/serial/serial_connection.h"

#include "communication/serial/serial_address.h"
#include "errors/api_error.h"

#include <stdexcept>
#include <utility>

namespace communication {

namespace {

using kv::errors::api_error;

constexpr const char* open_failed = "cannot open port '%s'";
constexpr const char* write_failed = "'%s' write operation fail";
constexpr const char* write_not_completed = "'%s' write operation not completed";
constexpr const char* read_failed = "'%s' read operation fail";
constexpr const char* read_not_completed = "'%s' read operation not completed";

[[noreturn]] void raise(api_error error, int line, const char* format, const std::string& address) {
    throw kv::errors::api_exception(error, kv::errors::format_message(__FILE__, line, format, address));
}

[[noreturn]] void raise_io_failure(detail::io_status status, int line, const char* timed_out_format,
                                   const char* failed_format, const std::string& address) {
    switch (status) {
    case detail::io_status::timed_out:
        raise(api_error::operation_timed_out, line, timed_out_format, address);
    case detail::io_status::disconnected:
        raise(api_error::port_disconnected, line, failed_format, address);
    default:
        raise(api_error::operation_fail, line, failed_format, address);
    }
}

} // namespace

serial_connection::serial_connection(std::string address, serial_settings settings)
    : address_(std::move(address)), settings_(settings), port_(settings_) {
    if (address_.empty())
        throw std::invalid_argument(
            kv::errors::format_message(__FILE__, __LINE__, "'address' can not be empty string", address_));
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
    switch (port_.open(serial_device_path(address_))) {
    case detail::open_status::ok:
        break;
    case detail::open_status::not_found:
        raise(api_error::invalid_port_name, __LINE__, open_failed, address_);
    case detail::open_status::busy:
        raise(api_error::port_busy, __LINE__, open_failed, address_);
    case detail::open_status::configuration_failed:
        raise(api_error::connection_configuration_fail, __LINE__, open_failed, address_);
    }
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
    if (!open_)
        raise(api_error::connection_closed, __LINE__, write_failed, address_);
    if (buffer == nullptr)
        throw std::invalid_argument(
            kv::errors::format_message(__FILE__, __LINE__, "'pBuffer' can not be a nullptr", address_));
    if (count == 0)
        return 0;
    const auto result = port_.write(static_cast<const std::uint8_t*>(buffer), count);
    if (result.status != detail::io_status::ok)
        raise_io_failure(result.status, __LINE__, write_failed, write_not_completed, address_);
    return result.count;
}

std::size_t serial_connection::read(void* buffer, std::size_t max, unsigned timeout_ms) {
    if (!open_)
        raise(api_error::connection_closed, __LINE__, read_failed, address_);
    if (buffer == nullptr)
        throw std::invalid_argument(
            kv::errors::format_message(__FILE__, __LINE__, "'pBuffer' can not be a nullptr", address_));
    if (max == 0)
        return 0;
    const auto result = port_.read(static_cast<std::uint8_t*>(buffer), max, timeout_ms);
    if (result.status != detail::io_status::ok)
        raise_io_failure(result.status, __LINE__, read_failed, read_not_completed, address_);
    return result.count;
}

void serial_connection::purge(int which) {
    switch (which) {
    case static_cast<int>(purge_mode::input):
        port_.purge(true, false);
        break;
    case static_cast<int>(purge_mode::output):
        port_.purge(false, true);
        break;
    case static_cast<int>(purge_mode::both):
        port_.purge(true, true);
        break;
    default:
        break;
    }
}

} // namespace communication
