#include "scripted_peer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "errors/api_error.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_command.h"

namespace kv::fuzz {

namespace {

constexpr std::size_t report_size = 64;

// What a framed reply item is: a reply to the last request, a frame of another command that
// the caller must skip, or bytes sent as they are.
enum class item_kind { reply, foreign, raw };

item_kind kind_of(std::uint8_t control) {
    switch (control & 3u) {
    case 2:
        return item_kind::foreign;
    case 3:
        return item_kind::raw;
    default:
        return item_kind::reply;
    }
}

bool enciphered_command(std::uint8_t command) {
    return rbus::traits_of(static_cast<rbus::rbus_command>(command)).enciphered;
}

} // namespace

scripted_peer::scripted_peer(FuzzedDataProvider& script, const peer_options& options)
    : script_(script), options_(options) {}

std::size_t scripted_peer::write(const void* buffer, std::size_t count) {
    expected_.reset();
    awaiting_first_reply_ = false;
    if (!options_.framed)
        return count;
    std::vector<std::uint8_t> request(static_cast<const std::uint8_t*>(buffer),
                                      static_cast<const std::uint8_t*>(buffer) + count);
    // The card poll is two bare bytes, not a frame: it leaves the cipher alone, and so do the
    // answers to it.
    if (count < 3 || rbus::frame_length(request[1]) != count) {
        last_enciphered_ = false;
        return count;
    }
    const std::uint8_t command = request[0] & 0x1Fu;
    last_enciphered_ = enciphered_command(command);
    last_header_ = request[0] & 0x7Fu;
    try {
        rbus::decode(request.data(), request.size(), last_enciphered_ ? &options_.cipher : nullptr);
    } catch (const errors::api_exception&) {
        in_step_ = false;
    }
    awaiting_first_reply_ = true;
    return count;
}

std::size_t scripted_peer::read(void* buffer, std::size_t max, unsigned timeout_ms) {
    if (max == 0)
        return 0;
    if (pending_.empty()) {
        if (options_.framed)
            send_next_item();
        else if (options_.whole_reports)
            queue(script_.ConsumeBytes<std::uint8_t>(report_size));
        else
            queue(script_.ConsumeBytes<std::uint8_t>(script_.ConsumeIntegralInRange<std::size_t>(1, max)));
    }
    if (pending_.empty()) {
        if (patient_) {
            // As a real line does: the read waits out its time-out before it fails.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
            throw errors::api_exception(errors::api_error::operation_timed_out);
        }
        throw script_ended{};
    }
    auto& front = pending_.front();
    const std::size_t n = std::min(max, front.size());
    std::memcpy(buffer, front.data(), n);
    // A HID read hands over one report and drops what did not fit; a stream keeps the rest.
    if (options_.whole_reports || n == front.size())
        pending_.pop_front();
    else
        front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void scripted_peer::purge(communication::purge_mode which) {
    if (which == communication::purge_mode::input || which == communication::purge_mode::both)
        pending_.clear();
}

void scripted_peer::send_next_item() {
    if (script_.remaining_bytes() == 0)
        return;
    const auto control = script_.ConsumeIntegral<std::uint8_t>();
    auto payload = script_.ConsumeBytes<std::uint8_t>(script_.ConsumeIntegral<std::uint8_t>());
    const std::uint8_t error_flag = control & 0x80u;
    switch (kind_of(control)) {
    case item_kind::reply: {
        const auto reply = rbus::rbus_message::from_header(last_header_ | error_flag, std::move(payload));
        // Error replies travel in clear, as the reader sends them.
        queue(rbus::encode(reply, last_enciphered_ && error_flag == 0 ? &options_.cipher : nullptr));
        if (awaiting_first_reply_ && in_step_)
            expected_ = reply;
        // Only the first reply to a request is deciphered by the caller.
        else if (last_enciphered_ && error_flag == 0)
            in_step_ = false;
        awaiting_first_reply_ = false;
        break;
    }
    case item_kind::foreign: {
        const std::uint8_t command = (control >> 2) & 0x1Fu;
        // Skipped unread by the caller, so it must not move the cipher stream.
        queue(rbus::encode(rbus::rbus_message::from_header((last_header_ & 0x60u) | command | error_flag,
                                                           std::move(payload)),
                           nullptr));
        if (command == (last_header_ & 0x1Fu)) {
            in_step_ = false;
            awaiting_first_reply_ = false;
        }
        break;
    }
    case item_kind::raw:
        queue(payload);
        in_step_ = false;
        awaiting_first_reply_ = false;
        break;
    }
}

// Bytes leave the peer as a stream, or cut into zero-padded input reports.
void scripted_peer::queue(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return;
    if (!options_.whole_reports) {
        pending_.push_back(bytes);
        return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += report_size) {
        std::vector<std::uint8_t> report(report_size, 0);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min(report_size, bytes.size() - at),
                    report.begin());
        pending_.push_back(std::move(report));
    }
}

} // namespace kv::fuzz
