#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "device_events_fixture.h"
#include "kvsdk.h"
#include "no_wake.h"
#include "rbus/timing.h"
#include "reader/reader_peripherals.h"
#include "simulated_endpoints.h"

namespace {

using namespace std::chrono_literals;
using kv::testing::no_wake;
using kv::testing::pins_idle;

// The device event fixture, with a relay that keeps switching.
class EventsConcurrency : public kv::testing::DeviceEvents {
protected:
    void toggle_relay_for(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        for (bool active = true; std::chrono::steady_clock::now() < end; active = !active) {
            {
                const auto hold = bus.hold();
                reader.pin_states() = active ? (pins_idle & ~0x02) : pins_idle;
            }
            std::this_thread::sleep_for(40ms);
        }
    }
};

TEST_F(EventsConcurrency, ApplicationOperationsAndListenerShareTheReader) {
    std::uint32_t handle = 0;
    ASSERT_EQ(KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, no_wake), KV_SUCCESS);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> events{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 2; ++n) {
        threads.emplace_back([&] {
            while (!done) {
                if (KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr) != KV_SUCCESS)
                    ++failures;
                if (KV_SetControlOutputState(&endpoint, 0, 1, 2, 3) != KV_SUCCESS)
                    ++failures;
            }
        });
    }
    threads.emplace_back([&] {
        while (!done) {
            std::uint32_t type = 0;
            const void* payload = nullptr;
            if (KV_PollEvents(handle, &type, &payload, 50) == KV_SUCCESS)
                ++events;
        }
    });
    toggle_relay_for(1200ms);
    done = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0) << "the cipher stays in step with every exchange";
    EXPECT_GT(events, 0);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
}

TEST_F(EventsConcurrency, SubscriptionsOpenAndCloseWhileOthersPoll) {
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 3; ++n) {
        threads.emplace_back([&] {
            while (!done) {
                std::uint32_t handle = 0;
                if (KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, no_wake) != KV_SUCCESS) {
                    ++unexpected;
                    continue;
                }
                std::thread poller([handle, &unexpected] {
                    for (;;) {
                        const auto r = KV_PollEvents(handle, nullptr, nullptr, 20);
                        if (r == KV_FAIL)
                            return; // closed under us
                        if (r != KV_SUCCESS && r != KV_EVENT_QUEUE_EMPTY)
                            ++unexpected;
                    }
                });
                std::this_thread::sleep_for(60ms);
                if (KV_CloseResource(handle) != KV_SUCCESS)
                    ++unexpected;
                poller.join();
            }
        });
    }
    toggle_relay_for(1000ms);
    done = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(unexpected, 0);
}

TEST_F(EventsConcurrency, DeviceClosedAndReopenedWhileSubscribing) {
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::thread subscriber([&] {
        while (!done) {
            std::uint32_t handle = 0;
            const auto r = KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, no_wake);
            if (r == KV_SUCCESS) {
                const auto p = KV_PollEvents(handle, nullptr, nullptr, 10);
                if (p != KV_SUCCESS && p != KV_EVENT_QUEUE_EMPTY && p != KV_EVENT_QUEUE_CLOSED)
                    ++unexpected;
                KV_CloseResource(handle);
            } else if (r != KV_NEED_INITIALIZATION) {
                ++unexpected;
            }
        }
    });
    std::thread isolator([&] {
        while (!done) {
            KV_IsolateDevice(&endpoint, 0);
            KV_ResetIsolation(&endpoint, 0);
        }
    });
    for (int n = 0; n < 15; ++n) {
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(KV_CloseDevice(&endpoint, 0), KV_SUCCESS);
        EXPECT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    }
    done = true;
    subscriber.join();
    isolator.join();
    EXPECT_EQ(unexpected, 0);
}

TEST_F(EventsConcurrency, CloseDeviceWhileTheListenerPolls) {
    std::uint32_t handle = 0;
    ASSERT_EQ(KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, no_wake), KV_SUCCESS);
    {
        const auto hold = bus.hold();
        reader.faults().late_ms = 60; // every poll is in flight for a while
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(KV_CloseDevice(&endpoint, 0), KV_SUCCESS);
    const auto frames = sim.writes(line_name);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(sim.writes(line_name), frames) << "nothing is sent to a closed reader";
    EXPECT_EQ(KV_PollEvents(handle, nullptr, nullptr, 0), KV_EVENT_QUEUE_CLOSED);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
}

TEST_F(EventsConcurrency, CloseDeviceAndSubscribeQueueForTheSameLocks) {
    {
        const auto hold = bus.hold();
        reader.faults().late_ms = 150; // listener passes last a while
    }
    for (int round = 0; round < 6; ++round) {
        if (round > 0) {
            ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
        }
        std::uint32_t first = 0;
        ASSERT_EQ(KV_Subscribe(&first, &endpoint, 0, 0xFFFFFFFFu, no_wake), KV_SUCCESS);
        std::this_thread::sleep_for(200ms); // a pass is under way
        // Isolation holds the subscription table until the pass ends; a subscription and
        // a closing of the same reader queue up behind it.
        auto isolate = std::async(std::launch::async, [&] { return KV_IsolateDevice(&endpoint, 0); });
        std::this_thread::sleep_for(10ms);
        auto subscribe = std::async(std::launch::async, [&] {
            std::uint32_t handle = 0;
            const auto r = KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, no_wake);
            if (r == KV_SUCCESS)
                KV_CloseResource(handle);
            return r;
        });
        std::this_thread::sleep_for(10ms);
        auto close = std::async(std::launch::async, [&] { return KV_CloseDevice(&endpoint, 0); });
        for (auto* f : {&isolate, &subscribe, &close}) {
            if (f->wait_for(5s) != std::future_status::ready) {
                ADD_FAILURE() << "deadlock in round " << round;
                std::_Exit(1);
            }
        }
        EXPECT_EQ(close.get(), KV_SUCCESS);
        const auto subscribed = subscribe.get();
        EXPECT_TRUE(subscribed == KV_SUCCESS || subscribed == KV_NEED_INITIALIZATION) << subscribed;
        KV_CloseResource(first);
    }
}

TEST_F(EventsConcurrency, ReaderKeyedAgainWhileTheListenerPolls) {
    std::uint32_t handle = 0;
    ASSERT_EQ(KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, no_wake), KV_SUCCESS);
    // Each new key must be in place before the listener's next exchange, or its poll
    // goes out with the old key and the reader is marked as needing a key exchange.
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread statuses([&] {
        while (!done) {
            if (KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr) != KV_SUCCESS)
                ++failures;
        }
    });
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
        if (KV_InitDevice(&endpoint, 0) != KV_SUCCESS)
            ++failures;
    }
    done = true;
    statuses.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
}

TEST_F(EventsConcurrency, FirmwareUpdateWhileTheListenerPolls) {
    kv::timing fast;
    fast.boot_restart = 20ms;
    fast.boot_busy_wait = 1ms;
    kv::set_timing(fast);
    std::uint32_t handle = 0;
    ASSERT_EQ(KV_Subscribe(&handle, &endpoint, 0, 0xFFFFFFFFu, no_wake), KV_SUCCESS);
    const auto path =
        std::filesystem::temp_directory_path() / ("kv_concurrent_" + std::to_string(::getpid()) + ".bin");
    std::vector<char> image(32 * 400 + 7);
    for (std::size_t n = 0; n < image.size(); ++n)
        image[n] = static_cast<char>(n * 3);
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    {
        const auto hold = bus.hold();
        reader.faults().late_ms = 2; // the update lasts for several listener passes
    }
    const auto key_exchanges = [&] {
        const auto hold = bus.hold();
        const auto& seen = reader.commands_seen();
        return std::count(seen.begin(), seen.end(), std::uint8_t{1});
    };
    const auto before = key_exchanges();
    // The listener tries to key the reader in boot mode between the update's exchanges.
    EXPECT_EQ(KV_UpdateFirmware(&endpoint, 0, path.string().c_str(), nullptr), KV_SUCCESS);
    EXPECT_GT(key_exchanges(), before);
    {
        const auto hold = bus.hold();
        const auto& received = kvsim::peripherals_of(reader).boot.image();
        EXPECT_TRUE(std::equal(received.begin(), received.end(), image.begin(), image.end(),
                               [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    }
    std::filesystem::remove(path);
    kv::set_timing({});
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
}

} // namespace
