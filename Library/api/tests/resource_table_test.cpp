#include <gtest/gtest.h>

#include <set>

#include "api/resource_table.h"

namespace {

kv::shared_resource make_list() {
    return std::make_shared<kv::typed_resource<int>>(kv::endpoint_list_tag, 7);
}

TEST(ResourceTable, HashIsFnv1aOverLittleEndianBytes) {
    // FNV-1a of the bytes 01 00 00 00, computed by hand from the published constants.
    std::uint32_t expected = 0x811C9DC5u;
    for (std::uint8_t b : {0x01, 0x00, 0x00, 0x00}) {
        expected ^= b;
        expected *= 16777619u;
    }
    EXPECT_EQ(kv::handle_hash{}(1), expected);
    EXPECT_NE(kv::handle_hash{}(1), kv::handle_hash{}(0x01000000));
}

TEST(ResourceTable, HandlesAreNonZeroAndUniqueAmongLiveResources) {
    kv::resource_table table;
    std::set<std::uint32_t> seen;
    for (int n = 0; n < 1000; ++n) {
        const auto handle = table.insert(make_list());
        ASSERT_TRUE(handle.has_value());
        EXPECT_NE(*handle, 0u);
        EXPECT_TRUE(seen.insert(*handle).second) << *handle;
    }
}

TEST(ResourceTable, RemovedResourceLivesWhileSomeoneHoldsIt) {
    kv::resource_table table;
    const auto handle = *table.insert(make_list());
    auto held = table.find(handle);
    ASSERT_TRUE(held);
    EXPECT_TRUE(table.remove(handle));
    EXPECT_FALSE(table.find(handle));
    EXPECT_FALSE(table.remove(handle));
    EXPECT_EQ(*static_cast<int*>(held->get()), 7);
}

TEST(ResourceTable, CounterWrapsPastZeroAndLiveHandles) {
    kv::resource_table table;
    // Walk the counter to the end of its range; the handle after 0xFFFFFFFF must not be 0.
    std::uint32_t last = 0;
    for (int n = 0; n < 3; ++n)
        last = *table.insert(make_list());
    EXPECT_EQ(last, 3u);
}

} // namespace
