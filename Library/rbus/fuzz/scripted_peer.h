// A connection whose peer answers from a fuzz script. In plain mode the script is the raw
// byte stream the peer sends; in framed mode it is a list of reply items that the peer turns
// into frames the way a reader would (CRCs, and the cipher stream kept in step with the
// requests it has seen), so that replies get past the frame checks into the decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "communication/abstract_io_interface.h"
#include "rbus/device_cipher.h"
#include "rbus/rbus_message.h"

namespace kv::fuzz {

// Raised by a read when the script has nothing more to send: it ends the operation at once
// where a real silent peer would make the caller wait out its time-out.
struct script_ended {};

struct peer_options {
    bool whole_reports = false;
    bool framed = false;
    rbus::device_cipher cipher{};
};

class scripted_peer final : public communication::basic_connection {
public:
    scripted_peer(FuzzedDataProvider& script, const peer_options& options);

    void lock() override { lock_.lock(); }
    void unlock() override { lock_.unlock(); }
    bool try_lock() override { return lock_.try_lock(); }

    std::size_t write(const void* buffer, std::size_t count) override;
    std::size_t read(void* buffer, std::size_t max, unsigned timeout_ms) override;
    void purge(communication::purge_mode which) override;
    bool reads_whole_reports() const override { return options_.whole_reports; }

    std::uint8_t kind() const override { return 2; }
    std::string name() const override { return "scripted"; }
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }

    // When set, an empty script reads as a time-out instead of ending the operation, for
    // callers given a time-out short enough to be waited out.
    void set_patient(bool patient) { patient_ = patient; }

    // The reply the last request must decode to: set while the peer's cipher is in step
    // with the caller's and the first frame sent after the request was a well-formed one.
    const std::optional<rbus::rbus_message>& expected_reply() const { return expected_; }
    // Called when the caller's cipher may have moved without the peer (a failed exchange).
    void lose_step() { in_step_ = false; }

private:
    void send_next_item();
    void queue(const std::vector<std::uint8_t>& bytes);

    FuzzedDataProvider& script_;
    peer_options options_;
    std::recursive_mutex lock_;
    std::deque<std::vector<std::uint8_t>> pending_;
    std::optional<rbus::rbus_message> expected_;
    std::uint8_t last_header_ = 0;
    bool last_enciphered_ = false;
    bool awaiting_first_reply_ = false;
    bool in_step_ = true;
    bool open_ = false;
    bool patient_ = false;
};

} // namespace kv::fuzz
