#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "api/resource_table.h"
#include "kvsdk.h"

namespace {

TEST(LibraryFunctions, InitialiseUninitialiseAndVersion) {
    EXPECT_EQ(KV_InitializeLib(), KV_SUCCESS);
    EXPECT_EQ(KV_InitializeLib(), KV_SUCCESS);
    EXPECT_EQ(KV_GetVersion(), 0x00010003u);
    EXPECT_EQ(KV_Uninitialize(), KV_SUCCESS);
}

TEST(LibraryFunctions, CloseResourceTwice) {
    uint32_t handle = 0, count = 99;
    ASSERT_EQ(KV_FindEndPoints(&handle, 0, &count), KV_SUCCESS);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
    EXPECT_EQ(KV_CloseResource(handle), KV_FAIL);
    EXPECT_EQ(KV_CloseResource(0), KV_FAIL);
}

TEST(LibraryFunctions, WrongResourceTypeAndUnknownHandle) {
    using device_list = std::vector<std::pair<_KV_ENDPOINT_INFO, _KV_DEVICE_INFO_EXT>>;
    const auto devices = *kv::resources().insert(
        std::make_shared<kv::typed_resource<device_list>>(kv::device_list_tag, device_list{}));
    _KV_ENDPOINT_INFO info;
    EXPECT_EQ(KV_GetFoundEndPointInfo(devices, 0, &info), KV_WRONG_RESOURCE_TYPE);
    EXPECT_EQ(KV_CloseResource(devices), KV_SUCCESS);
    EXPECT_EQ(KV_GetFoundEndPointInfo(devices, 0, &info), KV_FAIL);
}

TEST(LibraryFunctionsConcurrency, CloseWhileOtherThreadsRead) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int n = 0; n < 200; ++n) {
                uint32_t handle = 0, count = 0;
                ASSERT_EQ(KV_FindEndPoints(&handle, 0, &count), KV_SUCCESS);
                _KV_ENDPOINT_INFO info;
                EXPECT_EQ(KV_GetFoundEndPointInfo(handle, 0, &info), KV_FAIL);
                EXPECT_EQ(KV_CloseResource(handle), KV_SUCCESS);
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

} // namespace
