#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "KvReaderApi.h"
#include "KvReaderApiBase.h"
#include "sim_line.h"

namespace {

// Whether the library is in the process at all (RTLD_NOLOAD takes a reference only if so).
bool LibraryResident() {
    void* handle = ::dlopen(KvSdkFileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

std::filesystem::path ExecutableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(SdkLoading, LoadsTheLibraryBesideTheExecutableAndBindsEveryName) {
    ASSERT_FALSE(LibraryResident()) << "the test program must not link the library";
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    ASSERT_TRUE(facade.IsKvLoaded());
    EXPECT_TRUE(facade.Created());
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(KvSdk.KV_GetVersion), &info), 0);
    EXPECT_EQ(std::filesystem::path(info.dli_fname).parent_path().lexically_normal(),
              ExecutableFolder().lexically_normal());
    QString version;
    EXPECT_TRUE(facade.GetVersion(version));
    EXPECT_EQ(version, QStringLiteral("1.3"));
    EXPECT_NE(KvSdk.KV_WriteSettingsBlock, nullptr) << "the last name of the binding order";
}

TEST(SdkLoading, FacadesOneAfterTheOtherLeaveOneLoad) {
    auto first = std::make_unique<TKvReaderBase>(std::make_shared<TServiceStub>());
    auto second = std::make_unique<TKvReaderBase>(std::make_shared<TServiceStub>());
    ASSERT_TRUE(second->IsKvLoaded());
    first.reset();
    EXPECT_TRUE(second->IsKvLoaded()) << "a replaced facade leaves its successor's library alone";
    EXPECT_TRUE(LibraryResident());
    QString version;
    EXPECT_TRUE(second->GetVersion(version));
    second.reset();
    EXPECT_FALSE(KvSdkLoaded());
    EXPECT_FALSE(LibraryResident()) << "one load, released once";
}

} // namespace
