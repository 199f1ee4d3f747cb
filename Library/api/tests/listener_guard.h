// Stops the event listeners (and waits for their threads) before the simulated lines they
// poll go away; declare it after the simulated endpoints so it is destroyed first.
#pragma once

#include "events/subscription_table.h"

namespace kv::testing {

struct listener_guard {
    listener_guard() = default;
    listener_guard(const listener_guard&) = delete;
    listener_guard& operator=(const listener_guard&) = delete;
    ~listener_guard() { kv::events::subscriptions().clear(); }
};

} // namespace kv::testing
