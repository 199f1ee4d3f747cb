// Line settings and time-outs of a serial connection. The defaults are the library's; the
// configuration program passes its own time-outs for its COM link.
#pragma once

namespace communication {

struct serial_settings {
    unsigned baud_rate = 9600;
    // A read completes when this gap follows a received byte; 0 turns the rule off.
    unsigned read_interval_ms = 100;
    // A read completes this long after it started, with whatever has arrived; 0 = no limit.
    unsigned read_total_ms = 1500;
    // A write completes this long after it started with what went out so far; 0 = no limit.
    unsigned write_total_ms = 1000;
    // How long a write may stay pending before it fails with operation_timed_out.
    unsigned write_wait_ms = 500;
};

} // namespace communication
