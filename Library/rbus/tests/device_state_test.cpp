// Losing the key: which states a key-losing failure moves to a new key exchange.
#include <gtest/gtest.h>

#include "rbus/rbus_device.h"

namespace kv {
namespace {

struct drop_case {
    device_state before;
    device_state after;
};

TEST(DeviceState, DropKeyMovesEveryLiveStateButTheBootLoaderToAKeyExchange) {
    const drop_case cases[] = {
        {state_created, state_needs_key_exchange},
        {state_needs_key_exchange, state_needs_key_exchange},
        {state_ready, state_needs_key_exchange},
        {state_isolated, state_needs_key_exchange},
        {state_boot, state_boot},
        {state_closed, state_closed},
    };
    for (const auto& c : cases) {
        rbus_device device(1);
        device.exchange_state(c.before);
        device.drop_key();
        EXPECT_EQ(device.state(), c.after) << "from state " << c.before;
        EXPECT_FALSE(device.usable()) << "from state " << c.before;
    }
}

} // namespace
} // namespace kv
