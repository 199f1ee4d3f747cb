#include "communication/connection_errors.h"

#include <stdexcept>

namespace communication::detail {

using kv::errors::api_error;

void raise(api_error error, const char* file, int line, const char* format, const std::string& address) {
    throw kv::errors::api_exception(error, kv::errors::format_message(file, line, format, address));
}

void raise_open_failure(open_status status, const char* file, int line, const std::string& address) {
    switch (status) {
    case open_status::not_found:
        raise(api_error::invalid_port_name, file, line, open_failed, address);
    case open_status::busy:
        raise(api_error::port_busy, file, line, open_failed, address);
    default:
        raise(api_error::connection_configuration_fail, file, line, open_failed, address);
    }
}

void raise_io_failure(io_status status, const char* file, int line, const char* timed_out_format,
                      const char* failed_format, const std::string& address) {
    switch (status) {
    case io_status::timed_out:
        raise(api_error::operation_timed_out, file, line, timed_out_format, address);
    case io_status::disconnected:
        raise(api_error::port_disconnected, file, line, failed_format, address);
    default:
        raise(api_error::operation_fail, file, line, failed_format, address);
    }
}

void check_address(const std::string& address, const char* file, int line) {
    if (address.empty())
        throw std::invalid_argument(
            kv::errors::format_message(file, line, "'address' can not be empty string", address));
}

void check_io_call(bool open, const void* buffer, const char* file, int line, const char* format,
                   const std::string& address) {
    if (!open)
        raise(api_error::connection_closed, file, line, format, address);
    if (buffer == nullptr)
        throw std::invalid_argument(
            kv::errors::format_message(file, line, "'pBuffer' can not be a nullptr", address));
}

} // namespace communication::detail
