// Built twice: next to a library that lacks one bound name (in ../lib), and with no library
// anywhere the loader looks. Either way the facade is unloaded and fails every operation.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "KvReaderApi.h"
#include "KvReaderApiBase.h"
#include "sim_line.h"

namespace {

constexpr std::uint32_t Untouched = 77;

void ExpectEveryOperationFails(TKvReaderBase& facade) {
    TKvReaderBaseTestAccess::SetLastError(facade, Untouched);
    const QByteArray address("/dev/null");
    TKV_LIST_ENDPOINT_INFO list;
    QString text = QStringLiteral("kept");
    TKV_DEVICE_INFO_EXT info{};
    TKV_STATUS_TYPE status = 0;
    std::uint8_t pins = 0, buffer[16] = {};
    TKV_CARD_INFO card{};
    TKV_CARD_MEMORY memory{};
    TKV_CARD_AUTH_PARAMS params{};
    TcardData cardData{};
    QByteArray found;
    EXPECT_FALSE(facade.FindEndPoints(ET_USBHID, list));
    EXPECT_FALSE(facade.FindInitFirstDevice(ET_SERIAL, 0, 0, found));
    EXPECT_FALSE(facade.InitDevice(ET_SERIAL, address, 0, true, 0x40));
    EXPECT_FALSE(facade.GetInfoEx(ET_SERIAL, address, 0, &info));
    EXPECT_FALSE(facade.GetInfoEx(ET_SERIAL, address, 0, text));
    EXPECT_FALSE(facade.GetStatus(ET_SERIAL, address, 0, status, pins, card, memory));
    EXPECT_FALSE(facade.SetCardsMask(ET_SERIAL, address, 0, 0x40));
    EXPECT_FALSE(facade.ClearProfiles(ET_SERIAL, address, 0));
    EXPECT_FALSE(facade.WriteProfile(ET_SERIAL, address, 0, 0, 4, &params));
    EXPECT_FALSE(facade.MF_ReadBlock(ET_SERIAL, address, 0, 4, 0, buffer, sizeof buffer));
    EXPECT_FALSE(facade.MF_WriteBlock(ET_SERIAL, address, 0, 4, 0, buffer, sizeof buffer));
    EXPECT_FALSE(facade.MF_AuthorizeClassic(ET_SERIAL, address, 0, 4, 0, buffer));
    EXPECT_FALSE(facade.UpdateFirmware(ET_SERIAL, address, 0, QStringLiteral("fw.bin"), nullptr));
    EXPECT_FALSE(facade.StartCardFind(ET_SERIAL, address, 0));
    EXPECT_FALSE(facade.CheckStartCardFind());
    EXPECT_FALSE(facade.Iso_Ras(ET_SERIAL, address, 0, cardData, true));
    EXPECT_FALSE(facade.Iso_CheckMfCardType(ET_SERIAL, address, 0, cardData));
    EXPECT_FALSE(facade.Emission(ET_SERIAL, address, 0, cardData, TEmissionData{}));
    EXPECT_FALSE(facade.GetVersion(text));
    EXPECT_EQ(text, QStringLiteral("kept"));
    QString error;
    EXPECT_EQ(facade.GetLasrErrorr(error), Untouched);
}

#ifdef KV_FAKE_LIBRARY_IN_LIB
TEST(SdkNotLoaded, LibraryLackingANameIsReleased) {
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    ASSERT_NE(std::getenv("KVSDK_FAKE_LOADED"), nullptr) << "the stand-in in ../lib was found and loaded";
    EXPECT_FALSE(facade.IsKvLoaded());
    EXPECT_FALSE(facade.Created());
    void* still = ::dlopen(KvSdkFileName, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "released again";
    if (still != nullptr)
        ::dlclose(still);
    ExpectEveryOperationFails(facade);
}
#else
TEST(SdkNotLoaded, AbsentLibraryLeavesAUsableFacade) {
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    EXPECT_FALSE(facade.IsKvLoaded());
    ExpectEveryOperationFails(facade);
}

TEST(SdkNotLoaded, WorkingDirectoryIsNotSearched) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(KV_REAL_LIBRARY_DIR);
    ASSERT_TRUE(std::filesystem::exists(KvSdkFileName)) << "the real library lies in the working directory";
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    const bool loaded = facade.IsKvLoaded();
    std::filesystem::current_path(previous);
    EXPECT_FALSE(loaded);
}
#endif

} // namespace
