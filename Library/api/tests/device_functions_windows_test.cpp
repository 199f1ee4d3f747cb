// Device paths as Windows spells them.
#include <gtest/gtest.h>

#include "device_functions_fixture.h"
#include "kvsdk.h"

namespace {

using namespace kv::testing;

TEST_F(DeviceFunctions, SameSerialPortUnderAnotherSpellingReachesTheSameDevice) {
    ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS);
    for (const char* spelling : {R"(\\.\ttyKV0)", R"(\\.\TTYKV0)", "ttykv0"}) {
        const auto other = sim.endpoint(spelling);
        EXPECT_EQ(KV_GetStatus(&other, 0, nullptr, nullptr, nullptr, nullptr), KV_SUCCESS) << spelling;
    }
    const auto as_hid = sim.endpoint(line_name, ET_USBHID);
    EXPECT_EQ(KV_GetStatus(&as_hid, 0, nullptr, nullptr, nullptr, nullptr), KV_NEED_INITIALIZATION);
}

} // namespace
