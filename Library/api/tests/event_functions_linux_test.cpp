#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "device_events_fixture.h"
#include "kvsdk.h"
#include "reader/pty_reader.h"

namespace {

using namespace kv::testing;
using namespace std::chrono_literals;

TEST_F(DeviceEvents, WakeDescriptorBecomesReadableWhenAnEventIsQueued) {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto handle = subscribe(all_events, fd);
    wait_for_polls(2);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "nothing queued yet";

    place_card({1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    std::uint64_t value = 0;
    ASSERT_EQ(::read(fd, &value, sizeof value), static_cast<ssize_t>(sizeof value));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(poll_event(handle).type, card_placed);
    KV_CloseResource(handle);
    ::close(fd);
}

// On a real tty the port is opened exclusively: after the reader was closed and opened
// again, the listener must poll through the new connection, not the one it started with.
TEST(DeviceEventsOnATty, ListenerFollowsTheEndpointsCurrentConnection) {
    kvsim::simulated_bus bus;
    auto& reader = bus.attach(0);
    reader.pin_states() = pins_idle;
    kvsim::pty_reader line(bus);
    kv::testing::listener_guard listeners;
    const _KV_ENDPOINT endpoint{ET_SERIAL, line.path().c_str()};

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
        std::uint32_t handle = 0;
        ASSERT_EQ(KV_Subscribe(&handle, &endpoint, 0, relay_state, no_wake), KV_SUCCESS);
        std::this_thread::sleep_for(300ms); // the first poll records the inputs
        {
            const auto hold = bus.hold();
            reader.pin_states() = round == 0 ? (pins_idle & ~0x02) : pins_idle;
        }
        EXPECT_EQ(poll_event(handle, 3000).type, relay_state);
        EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
        EXPECT_EQ(KV_CloseDevice(&endpoint, 0), KV_SUCCESS);
    }
}

} // namespace
