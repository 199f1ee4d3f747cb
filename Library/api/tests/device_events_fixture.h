// A reader at address 0 on a simulated line, initialised, with every input inactive, and the
// helpers the device event suites share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "api/device_table.h"
#include "kvsdk.h"
#include "listener_guard.h"
#include "no_wake.h"
#include "reader/cards/simple_cards.h"
#include "simulated_endpoints.h"

namespace kv::testing {

using clock_type = std::chrono::steady_clock;

inline constexpr std::uint32_t card_placed = 2;
inline constexpr std::uint32_t card_removed = 4;
inline constexpr std::uint32_t relay_state = 8;
inline constexpr std::uint32_t tamper_state = 16;
inline constexpr std::uint32_t button_state = 32;
inline constexpr std::uint32_t door_sensor_state = 64;
inline constexpr std::uint32_t all_events = 0xFFFFFFFFu;

// Pins with every input inactive: tamper (bit 0) low, relay, door sensor and button
// (bits 1-3, active low) high.
inline constexpr std::uint8_t pins_idle = 0x0E;

struct taken {
    KV_RESULT result;
    std::uint32_t type = 0;
    const void* payload = nullptr;
};

inline taken poll_event(std::uint32_t handle, std::int32_t timeout_ms = 0) {
    taken t{};
    t.result = KV_PollEvents(handle, &t.type, &t.payload, timeout_ms);
    return t;
}

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = clock_type::now() + limit;
    while (clock_type::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

class DeviceEvents : public ::testing::Test {
protected:
    DeviceEvents() : bus(sim.line(line_name)), reader(bus.attach(0)), endpoint(sim.endpoint(line_name)) {
        reader.pin_states() = pins_idle;
    }

    void SetUp() override { ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS); }

    std::uint32_t subscribe(std::uint32_t mask = all_events, KV_WAKE_HANDLE wake = no_wake) {
        std::uint32_t handle = 0;
        EXPECT_EQ(KV_Subscribe(&handle, &endpoint, 0, mask, wake), KV_SUCCESS);
        EXPECT_NE(handle, 0u);
        return handle;
    }

    std::size_t status_polls() {
        const auto hold = bus.hold();
        const auto& seen = reader.commands_seen();
        return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), std::uint8_t{5}));
    }

    // Waits until the listener has asked for the status `n` more times.
    void wait_for_polls(std::size_t n = 1) {
        const auto target = status_polls() + n;
        ASSERT_TRUE(eventually([&] { return status_polls() >= target; })) << "the listener stopped polling";
    }

    // The first poll after a change sees it; the next one starts only after the first has
    // delivered its events.
    void wait_for_change_seen() { wait_for_polls(2); }

    void set_pins(std::uint8_t pins) {
        {
            const auto hold = bus.hold();
            reader.pin_states() = pins;
        }
        wait_for_change_seen();
    }

    void place_card(std::vector<std::uint8_t> uid) {
        {
            const auto hold = bus.hold();
            reader.state().place(std::make_shared<kvsim::cards::ultralight>(std::move(uid)));
        }
        wait_for_change_seen();
    }

    void remove_card() {
        {
            const auto hold = bus.hold();
            reader.state().remove();
        }
        wait_for_change_seen();
    }

    std::int32_t device_state() {
        const auto device = kv::devices().find_device(ET_SERIAL, line_name, 0, false);
        return device ? device->state() : -1;
    }

    // Every event queued now, oldest first.
    std::vector<std::pair<std::uint32_t, int>> drain(std::uint32_t handle) {
        std::vector<std::pair<std::uint32_t, int>> out;
        for (auto t = poll_event(handle); t.result == KV_SUCCESS; t = poll_event(handle)) {
            const int byte =
                t.payload && t.type >= relay_state ? *static_cast<const unsigned char*>(t.payload) : -1;
            out.emplace_back(t.type, byte);
        }
        return out;
    }

    static constexpr const char* line_name = "ttyEV0";
    kv::testing::simulated_endpoints sim;
    kv::testing::listener_guard listeners;
    kvsim::simulated_bus& bus;
    kvsim::simulated_reader& reader;
    _KV_ENDPOINT endpoint;
};

} // namespace kv::testing
