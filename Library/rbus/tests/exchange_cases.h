// Reader faults and the errors an exchange makes of them, shared by the loopback and the
// serial line suites.
#pragma once

#include <cstdint>

#include "errors/api_error.h"
#include "rbus/exchange.h"
#include "reader/reader_faults.h"

namespace exchange_testing {

using kv::errors::api_error;

inline constexpr std::uint8_t get_info = 2;
inline constexpr std::uint8_t get_info_ext = 15;
inline constexpr unsigned short_timeout_ms = 300;

// How an exchange with reader 1 on `line` ended.
inline api_error failure_on(communication::basic_connection& line, std::uint8_t command,
                            kv::rbus::device_cipher* cipher = nullptr) {
    try {
        kv::rbus::exchange(line, cipher, kv::rbus::rbus_message(1, command), short_timeout_ms);
    } catch (const kv::errors::api_exception& e) {
        return static_cast<api_error>(e.code().value());
    }
    return api_error::success;
}

// Each reader fault and what an exchange makes of it, on whatever line. Last: "too late", whose
// reply still comes after the exchange gave up.
struct fault_case {
    const char* name;
    void (*arm)(kvsim::reader_faults&);
    api_error expected;
};

inline const fault_case fault_cases[] = {
    {"no fault", [](kvsim::reader_faults&) {}, api_error::success},
    {"another command's reply first", [](kvsim::reader_faults& f) { f.other_command_first = true; },
     api_error::success},
    {"reply twice", [](kvsim::reader_faults& f) { f.reply_twice = true; }, api_error::success},
    {"silence", [](kvsim::reader_faults& f) { f.silent = true; }, api_error::device_no_respond},
    {"half frame", [](kvsim::reader_faults& f) { f.half_frame = true; }, api_error::message_length_error},
    {"frame CRC", [](kvsim::reader_faults& f) { f.corrupt_frame_crc = true; }, api_error::message_crc_fail},
    {"data CRC", [](kvsim::reader_faults& f) { f.corrupt_data_crc = true; },
     api_error::message_data_crc_fail},
    {"late within the time-out", [](kvsim::reader_faults& f) { f.late_ms = 100; }, api_error::success},
    {"too late", [](kvsim::reader_faults& f) { f.late_ms = short_timeout_ms + 200; },
     api_error::device_no_respond},
};

} // namespace exchange_testing
