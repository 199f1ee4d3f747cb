// An in-process connection wired straight to a simulated line: what the master writes
// reaches the readers at once, and their answers wait in a queue for the next read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "communication/abstract_io_interface.h"
#include "reader/simulated_bus.h"

namespace kvsim {

class loopback_connection final : public communication::basic_connection {
public:
    explicit loopback_connection(simulated_bus& bus, std::string name = "loopback");

    void lock() override { lock_.lock(); }
    void unlock() override { lock_.unlock(); }
    bool try_lock() override { return lock_.try_lock(); }

    std::size_t write(const void* buffer, std::size_t count) override;
    std::size_t read(void* buffer, std::size_t max, unsigned timeout_ms) override;
    void purge(communication::purge_mode which) override;

    std::uint8_t kind() const override { return 2; }
    std::string name() const override { return name_; }
    void open() override;
    void close() override;
    bool is_open() const override;

    // Pulls the plug: every later read or write fails as on a vanished device.
    void unplug();
    // Every write the master made, in order.
    std::vector<std::vector<std::uint8_t>> writes() const;
    int open_count() const;

private:
    using clock = std::chrono::steady_clock;

    simulated_bus& bus_;
    std::string name_;
    std::recursive_mutex lock_;
    mutable std::mutex state_mutex_;
    std::condition_variable arrived_;
    std::deque<std::uint8_t> incoming_;
    clock::time_point deliver_at_{};
    std::vector<std::vector<std::uint8_t>> writes_;
    bool open_ = false;
    bool unplugged_ = false;
    int open_count_ = 0;
};

} // namespace kvsim
