// The reader side of the bus protocol for one bus address: key exchange, device cipher
// kept in step with the master, and the commands it knows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rbus/device_cipher.h"
#include "rbus/rbus_message.h"
#include "reader/reader_faults.h"
#include "reader/reader_identity.h"
#include "reader/reader_state.h"
#include "trace/capture_file.h"

namespace kvsim {

// Where a simulated reader records the frames it hears and sends, as it sees them. A capture of
// its own, never the process-wide one: that belongs to the program the reader talks to.
struct frame_tap {
    kv::trace::capture_file* capture = nullptr; // null: not recorded
    std::string port;
    kv::trace::transport via = kv::trace::transport::serial;
};

class simulated_reader {
public:
    explicit simulated_reader(std::uint8_t address, reader_identity identity = {});

    std::uint8_t address() const noexcept { return address_; }
    reader_identity& identity() noexcept { return identity_; }
    reader_faults& faults() noexcept { return faults_; }
    bool keyed() const noexcept { return keyed_; }

    // Settings memory, profiles, outputs and the card in the field.
    reader_state& state() noexcept { return state_; }

    // Input pins reported by get_status.
    std::uint8_t& pin_states() noexcept { return pin_states_; }
    // Payloads of get_info.
    std::uint8_t info[3] = {0x11, 0x22, 0x33};

    // Handles one complete request frame addressed to this reader; returns the bytes it
    // puts on the wire (empty when it stays silent). Faults are applied here, except the
    // late answer, which the attachment carrying the bytes applies.
    std::vector<std::uint8_t> handle_frame(std::vector<std::uint8_t> frame);

    void tap(frame_tap t) { tap_ = std::move(t); }

    // Commands seen, in order (command code of each request frame).
    const std::vector<std::uint8_t>& commands_seen() const noexcept { return commands_seen_; }

    // Reply built by a command handler: payload, or a device error code.
    struct reply {
        std::vector<std::uint8_t> payload;
        bool error = false;
        bool unanswered = false; // nothing goes back
        static reply ok(std::vector<std::uint8_t> p = {}) { return {std::move(p), false}; }
        static reply fail(std::vector<std::uint8_t> code) { return {std::move(code), true}; }
        static reply none() { return {{}, false, true}; }
    };
    using handler = std::function<reply(kv::rbus::rbus_message&)>;
    // Adds or replaces the handler of a command (and whether its payloads are enciphered).
    void on(std::uint8_t command, bool enciphered, handler h);
    // Asked first for every request that reaches a handler: an answer it gives replaces the
    // handler's (a boot loader that runs instead of the application answers for it).
    using guard_fn = std::function<std::optional<reply>(std::uint8_t command)>;
    void guard(guard_fn g) { guard_ = std::move(g); }

private:
    struct command_entry {
        bool enciphered;
        handler run;
    };

    // What the reader made of a request, for the trace: its verdict and the plain payloads.
    struct heard {
        kv::trace::frame_status status = kv::trace::frame_status::accepted;
        bool enciphered = false;
        std::vector<std::uint8_t> request_plain;
        std::vector<std::uint8_t> reply_plain; // of an enciphered reply
    };

    std::vector<std::uint8_t> answer_frame(std::vector<std::uint8_t> frame, heard* seen);
    void record(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& wire,
                const heard& seen) const;
    reply key_exchange(kv::rbus::rbus_message& request);
    std::vector<std::uint8_t> encode_reply(std::uint8_t command, const reply& r, bool enciphered);
    std::vector<std::uint8_t> apply_faults(std::uint8_t command, std::vector<std::uint8_t> wire);

    std::uint8_t address_;
    reader_identity identity_;
    reader_faults faults_;
    std::uint8_t pin_states_ = 0;
    reader_state state_;
    bool keyed_ = false;
    kv::rbus::device_cipher cipher_{};
    std::map<std::uint8_t, command_entry> commands_;
    guard_fn guard_;
    std::vector<std::uint8_t> commands_seen_;
    std::mt19937 random_{0x5EED};
    frame_tap tap_;
};

} // namespace kvsim
