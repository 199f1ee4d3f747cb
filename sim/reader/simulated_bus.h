// One line with up to four simulated readers (addresses 0-3). Byte streams from the
// master are cut into frames by their length byte and answered by the addressed reader.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "reader/simulated_reader.h"

namespace kvsim {

class simulated_bus {
public:
    simulated_bus() = default;

    // Puts a reader at `address` (replacing any there) and returns it.
    simulated_reader& attach(std::uint8_t address, reader_identity identity = {});
    void detach(std::uint8_t address);
    // The reader at `address`; throws std::out_of_range when none.
    simulated_reader& reader(std::uint8_t address);

    // One complete request frame in, the reply bytes out (empty when nobody answers).
    std::vector<std::uint8_t> respond(const std::vector<std::uint8_t>& request);

    struct output {
        std::vector<std::uint8_t> bytes;
        unsigned delay_ms = 0; // how long the answering reader waits before sending
    };
    // Byte-stream input: completes frames across calls and returns every reply produced.
    output feed(const std::uint8_t* bytes, std::size_t length);
    // Forgets a partly received frame (the line fell silent).
    void drop_partial();
    bool has_partial() const;

    // Every reader on the line, those attached later too, records its frames through `t`.
    void tap(const frame_tap& t);

    // Serialises the test's changes to readers with the line's traffic.
    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(mutex_); }

private:
    std::array<std::unique_ptr<simulated_reader>, 4> readers_;
    std::vector<std::uint8_t> pending_;
    frame_tap tap_;
    mutable std::recursive_mutex mutex_;
};

} // namespace kvsim
