#include "reader/simulated_bus.h"

#include <algorithm>
#include <stdexcept>

#include "rbus/rbus_codec.h"
#include "reader/reader_commands.h"

namespace kvsim {

simulated_reader& simulated_bus::attach(std::uint8_t address, reader_identity identity) {
    std::lock_guard lock(mutex_);
    auto& slot = readers_.at(address);
    slot = std::make_unique<simulated_reader>(address, identity);
    slot->tap(tap_);
    return *slot;
}

void simulated_bus::tap(const frame_tap& t) {
    std::lock_guard lock(mutex_);
    tap_ = t;
    for (auto& slot : readers_)
        if (slot)
            slot->tap(t);
}

void simulated_bus::detach(std::uint8_t address) {
    std::lock_guard lock(mutex_);
    readers_.at(address).reset();
}

simulated_reader& simulated_bus::reader(std::uint8_t address) {
    std::lock_guard lock(mutex_);
    auto& slot = readers_.at(address);
    if (!slot)
        throw std::out_of_range("no simulated reader at that address");
    return *slot;
}

std::vector<std::uint8_t> simulated_bus::respond(const std::vector<std::uint8_t>& request) {
    std::lock_guard lock(mutex_);
    if (request.size() < 3 || request.size() < kv::rbus::frame_length(request[1]))
        return {};
    auto& slot = readers_[(request[0] >> 5) & 0x03u];
    if (!slot)
        return {};
    return slot->handle_frame(request);
}

simulated_bus::output simulated_bus::feed(const std::uint8_t* bytes, std::size_t length) {
    std::lock_guard lock(mutex_);
    output out;
    for (std::size_t n = 0; n < length; ++n) {
        pending_.push_back(bytes[n]);
        // The simple card poll is two raw bytes, not a frame: (address, 15 - address).
        if (is_card_poll(pending_)) {
            if (auto& slot = readers_[pending_[0]]; slot && !slot->faults().silent) {
                out.delay_ms = std::max(out.delay_ms, slot->faults().late_ms);
                auto reply = answer_card_poll(slot->state());
                out.bytes.insert(out.bytes.end(), reply.begin(), reply.end());
            }
            pending_.clear();
            continue;
        }
        if (pending_.size() >= 2 && pending_.size() == kv::rbus::frame_length(pending_[1])) {
            if (auto& slot = readers_[(pending_[0] >> 5) & 0x03u]; slot && !slot->faults().silent)
                out.delay_ms = std::max(out.delay_ms, slot->faults().late_ms);
            auto reply = respond(pending_);
            out.bytes.insert(out.bytes.end(), reply.begin(), reply.end());
            pending_.clear();
        }
    }
    return out;
}

void simulated_bus::drop_partial() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

bool simulated_bus::has_partial() const {
    std::lock_guard lock(mutex_);
    return !pending_.empty();
}

} // namespace kvsim
