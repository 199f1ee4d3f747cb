#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "device_events_fixture.h"
#include "kvsdk.h"

namespace {

using namespace kv::testing;
using namespace std::chrono_literals;

TEST_F(DeviceEvents, CardHeldInTheFieldGivesOnePlacedAndOneRemovedEvent) {
    const auto handle = subscribe();
    wait_for_polls();
    place_card({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    wait_for_polls(3);

    auto t = poll_event(handle);
    ASSERT_EQ(t.result, KV_SUCCESS);
    EXPECT_EQ(t.type, card_placed);
    ASSERT_NE(t.payload, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(t.payload);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8),
              (std::vector<std::uint8_t>{7, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(poll_event(handle).result, KV_EVENT_QUEUE_EMPTY) << "one event however many polls see the card";

    remove_card();
    wait_for_polls(3);
    t = poll_event(handle);
    ASSERT_EQ(t.result, KV_SUCCESS);
    EXPECT_EQ(t.type, card_removed);
    EXPECT_EQ(t.payload, nullptr);
    EXPECT_EQ(poll_event(handle).result, KV_EVENT_QUEUE_EMPTY);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
}

TEST_F(DeviceEvents, FirstPollRecordsTheInputsWithoutEvents) {
    {
        const auto hold = bus.hold();
        reader.pin_states() = 0x01; // every input active
    }
    const auto handle = subscribe();
    wait_for_polls(3);
    EXPECT_EQ(poll_event(handle).result, KV_EVENT_QUEUE_EMPTY);
    KV_CloseResource(handle);
}

TEST_F(DeviceEvents, InputChangesCarryPreviousTimesTwoPlusNew) {
    const struct {
        const char* input;
        std::uint8_t active; // pins with only this input active
        std::uint32_t type;
    } inputs[] = {
        {"tamper", pins_idle | 0x01, tamper_state},
        {"relay", pins_idle & ~0x02, relay_state},
        {"door sensor", pins_idle & ~0x04, door_sensor_state},
        {"button", pins_idle & ~0x08, button_state},
    };
    const auto handle = subscribe();
    wait_for_polls();
    for (const auto& row : inputs) {
        set_pins(row.active);
        set_pins(pins_idle);
        const auto events = drain(handle);
        ASSERT_EQ(events.size(), 2u) << row.input;
        EXPECT_EQ(events[0], std::make_pair(row.type, 0x01)) << row.input << " 0 -> 1";
        EXPECT_EQ(events[1], std::make_pair(row.type, 0x02)) << row.input << " 1 -> 0";
    }

    set_pins(0x01); // all four change in one poll
    EXPECT_EQ(drain(handle),
              (std::vector<std::pair<std::uint32_t, int>>{
                  {tamper_state, 1}, {relay_state, 1}, {door_sensor_state, 1}, {button_state, 1}}));
    KV_CloseResource(handle);
}

TEST_F(DeviceEvents, FullQueueKeepsTheNewestTen) {
    const auto handle = subscribe();
    wait_for_polls();
    place_card({1, 2, 3, 4, 5, 6, 7});
    for (int n = 0; n < 10; ++n)
        set_pins(n % 2 == 0 ? pins_idle & ~0x02 : pins_idle);

    const auto events = drain(handle);
    ASSERT_EQ(events.size(), 10u);
    for (std::size_t n = 0; n < events.size(); ++n)
        EXPECT_EQ(events[n], std::make_pair(relay_state, n % 2 == 0 ? 1 : 2)) << "event " << n + 2;
    KV_CloseResource(handle);
}

TEST_F(DeviceEvents, MaskSelectsTheEventsASubscriptionReceives) {
    const struct {
        std::uint32_t mask;
        std::vector<std::uint32_t> expected;
    } rows[] = {
        {card_placed, {card_placed}},
        {relay_state, {relay_state}},
        {card_placed | relay_state, {card_placed, relay_state}},
        {tamper_state | button_state, {}},
        {0, {}},
    };
    std::vector<std::uint32_t> handles;
    for (const auto& row : rows)
        handles.push_back(subscribe(row.mask));
    wait_for_polls();
    place_card({1, 2, 3, 4, 5, 6, 7});
    set_pins(pins_idle & ~0x02);

    for (std::size_t n = 0; n < handles.size(); ++n) {
        std::vector<std::uint32_t> types;
        for (const auto& [type, byte] : drain(handles[n]))
            types.push_back(type);
        EXPECT_EQ(types, rows[n].expected) << "mask " << rows[n].mask;
        KV_CloseResource(handles[n]);
    }
}

TEST_F(DeviceEvents, PollEventsArgumentsAndTimeOuts) {
    const auto handle = subscribe();
    std::uint32_t list = 0, count = 0;
    ASSERT_EQ(KV_FindEndPoints(&list, 0, &count), KV_SUCCESS);

    EXPECT_EQ(poll_event(0).result, KV_INVALID_HANDLE);
    EXPECT_EQ(poll_event(list).result, KV_WRONG_RESOURCE_TYPE);
    EXPECT_EQ(poll_event(handle ^ list ^ 0x5A5A0000u).result, KV_FAIL);
    for (const std::int32_t timeout : {0, -1, -1000}) {
        const auto start = clock_type::now();
        EXPECT_EQ(poll_event(handle, timeout).result, KV_EVENT_QUEUE_EMPTY) << timeout;
        EXPECT_LT(clock_type::now() - start, 1000ms) << "time-out " << timeout << " must not wait";
    }
    const auto start = clock_type::now();
    EXPECT_EQ(poll_event(handle, 150).result, KV_EVENT_QUEUE_EMPTY);
    EXPECT_GE(clock_type::now() - start, 140ms);
    EXPECT_EQ(KV_PollEvents(handle, nullptr, nullptr, 0), KV_EVENT_QUEUE_EMPTY);

    // A waiting poll takes an event queued meanwhile; null outputs are allowed.
    wait_for_polls();
    std::thread later([&] { set_pins(pins_idle & ~0x02); });
    EXPECT_EQ(KV_PollEvents(handle, nullptr, nullptr, 3000), KV_SUCCESS);
    later.join();

    EXPECT_EQ(KV_CloseResource(list), KV_SUCCESS);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
    EXPECT_EQ(poll_event(handle).result, KV_FAIL);
}

TEST_F(DeviceEvents, PayloadStaysValidUntilTheThreadPollsAgain) {
    const auto handle = subscribe();
    wait_for_polls();
    place_card({9, 8, 7, 6, 5, 4, 3});
    const auto first = poll_event(handle);
    ASSERT_EQ(first.result, KV_SUCCESS);
    KV_CloseResource(handle); // drops the queue; the taken event lives on in this thread
    EXPECT_EQ(static_cast<const std::uint8_t*>(first.payload)[1], 9);
    EXPECT_EQ(static_cast<const std::uint8_t*>(first.payload)[7], 3);
}

TEST_F(DeviceEvents, SubscribeNeedsAReadyDevice) {
    std::uint32_t handle = 0;
    EXPECT_EQ(KV_Subscribe(nullptr, &endpoint, 0, all_events, no_wake), KV_INVALID_ARGUMENT);
    EXPECT_EQ(KV_Subscribe(&handle, nullptr, 0, all_events, no_wake), KV_INVALID_ARGUMENT);

    auto& other_line = sim.line("ttyEV1");
    other_line.attach(0);
    const auto unknown = sim.endpoint("ttyEV1");
    EXPECT_EQ(KV_Subscribe(&handle, &unknown, 0, all_events, no_wake), KV_NEED_INITIALIZATION);
    EXPECT_TRUE(sim.connections("ttyEV1").empty()) << "no port is opened for an unknown reader";
    EXPECT_EQ(KV_Subscribe(&handle, &endpoint, 1, all_events, no_wake), KV_NEED_INITIALIZATION);

    reader.faults().silent = true;
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_DEVICE_NOT_RESPONDING);
    EXPECT_EQ(KV_Subscribe(&handle, &endpoint, 0, all_events, no_wake), KV_NEED_INITIALIZATION) << "state 2";
    EXPECT_EQ(handle, 0u);
}

TEST_F(DeviceEvents, ClosingTheSubscriptionLeavesAWaiterToItsTimeOut) {
    const auto handle = subscribe();
    taken result{};
    std::chrono::nanoseconds waited{};
    std::thread waiter([&] {
        const auto start = clock_type::now();
        result = poll_event(handle, 600);
        waited = clock_type::now() - start;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
    waiter.join();
    EXPECT_EQ(result.result, KV_EVENT_QUEUE_EMPTY);
    EXPECT_GE(waited, 590ms);
    EXPECT_EQ(poll_event(handle).result, KV_FAIL) << "the handle is gone";
}

TEST_F(DeviceEvents, ClosingTheDeviceClosesItsQueues) {
    const auto handle = subscribe();
    wait_for_polls();
    place_card({1, 2, 3, 4, 5, 6, 7});
    taken result{};
    std::thread waiter([&] { result = poll_event(handle, 400); });
    std::this_thread::sleep_for(50ms);

    // The queued event may already be taken by the waiter; either way the queue closes.
    ASSERT_EQ(KV_CloseDevice(&endpoint, 0), KV_SUCCESS);
    waiter.join();
    EXPECT_NE(result.result, KV_EVENT_QUEUE_CLOSED);
    EXPECT_EQ(poll_event(handle).result, KV_EVENT_QUEUE_CLOSED);
    const auto polls = status_polls();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(status_polls(), polls) << "a closed reader is not polled";
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);

    // A new device on the same endpoint gets a working listener again, which starts
    // afresh: the card still in the field is news to it.
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    const auto again = subscribe();
    wait_for_polls();
    set_pins(pins_idle & ~0x02);
    EXPECT_EQ(drain(again),
              (std::vector<std::pair<std::uint32_t, int>>{{card_placed, -1}, {relay_state, 1}}));
    KV_CloseResource(again);
}

TEST_F(DeviceEvents, LastSubscriptionClosedStopsPollingTheReader) {
    const auto first = subscribe();
    const auto second = subscribe(card_placed);
    wait_for_polls();
    EXPECT_EQ(KV_CloseResource(first), KV_SUCCESS);
    wait_for_polls(2); // still one subscription
    EXPECT_EQ(KV_CloseResource(second), KV_SUCCESS);
    std::this_thread::sleep_for(150ms);
    const auto polls = status_polls();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(status_polls(), polls);
}

TEST_F(DeviceEvents, IsolationStopsEventsAndResetReportsOnlyDifferences) {
    const auto handle = subscribe();
    wait_for_polls();
    ASSERT_EQ(KV_IsolateDevice(&endpoint, 0), KV_SUCCESS);
    EXPECT_EQ(device_state(), kv::state_isolated);
    EXPECT_EQ(KV_GetInfo(&endpoint, 0, nullptr), KV_NEED_INITIALIZATION);
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);

    const auto polls = status_polls();
    {
        const auto hold = bus.hold();
        reader.pin_states() = (pins_idle & ~0x02) | 0x01; // relay and tamper active
    }
    std::this_thread::sleep_for(300ms);
    {
        const auto hold = bus.hold();
        reader.pin_states() = pins_idle & ~0x02; // tamper back as it was
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(status_polls(), polls) << "an isolated reader is not polled";
    EXPECT_EQ(poll_event(handle).result, KV_EVENT_QUEUE_EMPTY);

    ASSERT_EQ(KV_ResetIsolation(&endpoint, 0), KV_SUCCESS);
    EXPECT_EQ(device_state(), kv::state_ready);
    wait_for_polls(2);
    EXPECT_EQ(drain(handle), (std::vector<std::pair<std::uint32_t, int>>{{relay_state, 1}}));
    KV_CloseResource(handle);
}

TEST_F(DeviceEvents, IsolatedReaderThatLostItsKeyIsKeyedAgain) {
    const auto handle = subscribe();
    wait_for_polls();
    ASSERT_EQ(KV_IsolateDevice(&endpoint, 0), KV_SUCCESS);
    {
        const auto hold = bus.hold();
        reader.faults().silent = true;
    }
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_DEVICE_NOT_RESPONDING);
    EXPECT_EQ(device_state(), kv::state_needs_key_exchange);
    {
        const auto hold = bus.hold();
        reader.faults().silent = false;
    }
    EXPECT_TRUE(eventually([&] { return device_state() == kv::state_ready; }))
        << "the listener notices the change without being told";
    KV_CloseResource(handle);
}

TEST_F(DeviceEvents, SilentReaderLosesItsKeyAndIsKeyedAgainByTheListener) {
    const auto handle = subscribe();
    wait_for_polls();
    {
        const auto hold = bus.hold();
        reader.faults().silent = true;
    }
    ASSERT_TRUE(eventually([&] { return device_state() == kv::state_needs_key_exchange; }));
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
    {
        const auto hold = bus.hold();
        reader.faults().silent = false;
    }
    ASSERT_TRUE(eventually([&] { return device_state() == kv::state_ready; }));
    EXPECT_EQ(KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS);
    set_pins(pins_idle & ~0x02);
    EXPECT_EQ(poll_event(handle).type, relay_state) << "events go on with the new key";
    KV_CloseResource(handle);
}

} // namespace
