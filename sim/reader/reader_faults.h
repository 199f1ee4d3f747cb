// Misbehaviour a simulated reader can be switched to, one switch per fault.
#pragma once

namespace kvsim {

// What becomes of a settings commit request (settings access in write mode) whose reply is lost.
enum class unanswered_commit {
    none,        // committed and answered
    applied,     // committed, the reply lost
    not_applied, // the request lost: nothing committed
    silenced,    // committed, and from then on nothing is answered at all
};

// What becomes of a settings commit request that the reader answers with an error.
enum class refused_commit {
    none,    // answered as the commit went
    dropped, // nothing committed
    held,    // committed all the same: the master cannot tell that it will last
};

struct reader_faults {
    bool silent = false;              // answers nothing
    unsigned late_ms = 0;             // waits this long before answering
    bool corrupt_frame_crc = false;   // flips a bit of the frame CRC
    bool corrupt_data_crc = false;    // flips a bit of the data CRC (frame CRC made right again)
    bool half_frame = false;          // sends only the first half of the reply
    bool other_command_first = false; // sends a complete reply for another command first
    bool reply_twice = false;         // sends its reply twice, back to back
    bool refuse_write = false;        // refuses every settings block write (as with a wrong PIN)
    unanswered_commit commit = unanswered_commit::none;
    refused_commit commit_refused = refused_commit::none;
};

} // namespace kvsim
