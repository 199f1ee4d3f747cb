// One reader on a connection: bus address, state, device cipher, event subscriptions and
// the device lock that a device operation holds from start to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "communication/abstract_io_interface.h"
#include "rbus/device_cipher.h"

namespace kv {

namespace events {
class device_event_subscription;
}
using shared_subscription = std::shared_ptr<events::device_event_subscription>;

enum device_state : std::int32_t {
    state_closed = 0,
    state_created = 1,
    state_needs_key_exchange = 2,
    state_boot = 4,
    state_ready = 8,
    state_isolated = 16,
};

class rbus_device : public abstract_lockable {
public:
    explicit rbus_device(std::uint8_t address) : address_(address) {}

    bool try_lock() override { return lock_.try_lock(); }
    void lock() override { lock_.lock(); }
    void unlock() override { lock_.unlock(); }

    std::uint8_t address() const noexcept { return address_; }

    std::int32_t state() const noexcept { return state_.load(); }
    std::int32_t exchange_state(std::int32_t next) noexcept { return state_.exchange(next); }
    bool compare_exchange_state(std::int32_t expected, std::int32_t desired) noexcept {
        return state_.compare_exchange_strong(expected, desired);
    }
    // A failure that put the cipher out of step loses the key: the next use exchanges a new one.
    // A closed device stays closed (its handle is gone, and reviving it would let a late caller
    // reach the reader through it), and one in its boot loader keeps that state (the loader
    // speaks no cipher, and the firmware update is routed by it).
    void drop_key() noexcept {
        auto state = state_.load();
        while (state != state_closed && state != state_boot &&
               !state_.compare_exchange_weak(state, state_needs_key_exchange)) {
        }
    }
    // Ready or isolated: the cipher is keyed.
    bool usable() const noexcept { return (state() & (state_ready | state_isolated)) != 0; }

    // Read and advanced only inside an exchange, under the device lock.
    rbus::device_cipher& cipher() noexcept { return cipher_; }

    // The event subscriptions of this reader; guarded by subscription_lock() only.
    std::vector<shared_subscription>& subscriptions() noexcept { return subscriptions_; }
    std::mutex& subscription_lock() noexcept { return subscription_lock_; }

private:
    std::atomic<std::int32_t> state_{state_created};
    std::uint8_t address_;
    rbus::device_cipher cipher_{};
    std::vector<shared_subscription> subscriptions_;
    std::recursive_mutex lock_;
    std::mutex subscription_lock_;
};

} // namespace kv
