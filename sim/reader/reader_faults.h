// Misbehaviour a simulated reader can be switched to, one switch per fault.
#pragma once

namespace kvsim {

struct reader_faults {
    bool silent = false;              // answers nothing
    unsigned late_ms = 0;             // waits this long before answering
    bool corrupt_frame_crc = false;   // flips a bit of the frame CRC
    bool corrupt_data_crc = false;    // flips a bit of the data CRC (frame CRC made right again)
    bool half_frame = false;          // sends only the first half of the reply
    bool other_command_first = false; // sends a complete reply for another command first
};

} // namespace kvsim
