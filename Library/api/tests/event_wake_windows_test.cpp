// The application's event object as the wake handle: the library sets it for each event it
// queues.
#include <gtest/gtest.h>

#include <windows.h>

#include "device_events_fixture.h"
#include "kvsdk.h"

namespace {

using namespace kv::testing;

class event_object {
public:
    explicit event_object(bool manual_reset)
        : handle_(::CreateEventW(nullptr, manual_reset, FALSE, nullptr)) {}
    ~event_object() {
        if (handle_ != nullptr)
            ::CloseHandle(handle_);
    }
    event_object(const event_object&) = delete;
    event_object& operator=(const event_object&) = delete;

    HANDLE get() const noexcept { return handle_; }
    bool signalled(DWORD wait_ms = 0) const {
        return ::WaitForSingleObject(handle_, wait_ms) == WAIT_OBJECT_0;
    }

private:
    HANDLE handle_;
};

TEST_F(DeviceEvents, WakeEventIsSetWhenAnEventIsQueued) {
    for (const bool manual_reset : {false, true}) {
        SCOPED_TRACE(manual_reset ? "manual reset" : "auto reset");
        const event_object wake(manual_reset);
        ASSERT_NE(wake.get(), nullptr);
        const auto handle = subscribe(all_events, wake.get());
        wait_for_polls(2);
        EXPECT_FALSE(wake.signalled()) << "nothing queued yet";

        place_card({1, 2, 3, 4, 5, 6, 7});
        ASSERT_TRUE(wake.signalled(2000));
        if (manual_reset) {
            EXPECT_TRUE(wake.signalled()) << "a manual-reset event stays set until the application resets it";
            ::ResetEvent(wake.get());
        }
        EXPECT_EQ(poll_event(handle).type, card_placed);
        wait_for_polls(3);
        EXPECT_FALSE(wake.signalled()) << "the card still in the field is no new event";

        remove_card();
        ASSERT_TRUE(wake.signalled(2000)) << "set again for the next event";
        EXPECT_EQ(poll_event(handle).type, card_removed);
        KV_CloseResource(handle);
    }
}

TEST_F(DeviceEvents, NullWakeHandleLeavesTheEventsToPolling) {
    const auto handle = subscribe(all_events, nullptr);
    wait_for_polls();
    place_card({1, 2, 3, 4, 5, 6, 7});
    const auto t = poll_event(handle);
    EXPECT_EQ(t.result, KV_SUCCESS);
    EXPECT_EQ(t.type, card_placed);
    KV_CloseResource(handle);
}

} // namespace
