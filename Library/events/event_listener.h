// The background poller of one endpoint: every subscribed reader is asked for its status
// once per poll period, changes become events, and readers that lost their key are
// keyed again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "communication/abstract_io_interface.h"
#include "rbus/rbus_device.h"

namespace kv::events {

class event_listener {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds minimum_period{125};

    // The period is the larger of `requested_period` and the minimum. Starts the thread.
    event_listener(std::shared_ptr<communication::basic_connection> connection,
                   std::chrono::milliseconds requested_period);
    // Stops the thread and waits for it.
    ~event_listener();
    event_listener(const event_listener&) = delete;
    event_listener& operator=(const event_listener&) = delete;

    std::chrono::milliseconds period() const noexcept { return period_; }

    // Polls `device` through `connection` from one period on. An entry for the same bus
    // address takes the new device and keeps the states it remembers.
    void add_device(std::shared_ptr<rbus_device> device,
                    std::shared_ptr<communication::basic_connection> connection);
    // Stops polling `device`.
    void remove_device(const rbus_device& device);
    // Moves the device's state from `from` to `to` between passes; false when it was not
    // in `from`.
    bool change_state(rbus_device& device, std::int32_t from, std::int32_t to);
    // Ends the thread (idempotent); never called from the thread itself.
    void stop();

    // For measurements: how often the thread woke up and how many status polls it made.
    std::uint64_t wake_ups() const noexcept { return wake_ups_.load(); }
    std::uint64_t polls() const noexcept { return polls_.load(); }
    std::thread::native_handle_type thread_handle() { return thread_.native_handle(); }

private:
    struct entry {
        std::shared_ptr<rbus_device> device;
        clock::time_point last_poll;
        std::uint8_t card_present = 0;
        std::uint8_t tamper = 0;
        std::uint8_t relay = 0;
        std::uint8_t button = 0;
        std::uint8_t door_sensor = 0;
        std::uint8_t first_poll_done = 0;
        // While isolated: when to look at the state again (it may leave isolation
        // without the listener being told, e.g. on a failed operation).
        clock::time_point isolated_check{};
    };

    void run();
    void poll(entry& e);
    void poll_status(entry& e);
    void rekey(rbus_device& device, std::int32_t state);
    clock::time_point next_due() const;

    std::shared_ptr<communication::basic_connection> connection_;
    std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<entry> entries_;
    bool stop_ = false;
    bool changed_ = false;
    std::atomic<std::uint64_t> wake_ups_{0};
    std::atomic<std::uint64_t> polls_{0};
    std::thread thread_;
};

} // namespace kv::events
