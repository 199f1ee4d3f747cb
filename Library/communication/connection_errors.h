// Failures of the serial and HID connections, raised as api_exception with the raising
// unit's file and line in front of the text.
#pragma once

#include <string>

#include "communication/io_status.h"
#include "errors/api_error.h"

namespace communication::detail {

inline constexpr const char* open_failed = "cannot open port '%s'";
inline constexpr const char* write_failed = "'%s' write operation fail";
inline constexpr const char* write_not_completed = "'%s' write operation not completed";
inline constexpr const char* read_failed = "'%s' read operation fail";
inline constexpr const char* read_not_completed = "'%s' read operation not completed";

[[noreturn]] void raise(kv::errors::api_error error, const char* file, int line, const char* format,
                        const std::string& address);

// A failed open: file not found → invalid_port_name, busy → port_busy, settings refused →
// connection_configuration_fail.
[[noreturn]] void raise_open_failure(open_status status, const char* file, int line,
                                     const std::string& address);

// A read or write that did not complete: timed out, device gone, or other failure.
[[noreturn]] void raise_io_failure(io_status status, const char* file, int line, const char* timed_out_format,
                                   const char* failed_format, const std::string& address);

// A connection needs an address: an empty one is refused with std::invalid_argument.
void check_address(const std::string& address, const char* file, int line);

// Before a read or write: a closed connection raises connection_closed with `format`, a
// null buffer std::invalid_argument.
void check_io_call(bool open, const void* buffer, const char* file, int line, const char* format,
                   const std::string& address);

} // namespace communication::detail
