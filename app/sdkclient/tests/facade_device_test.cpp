#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "KvReaderApiBase.h"
#include "reader/cards/mifare_classic.h"
#include "sim_line.h"

namespace {

using kvsim::cards::mifare_classic;

constexpr std::uint8_t SetCardsMaskCommand = 3;
constexpr std::uint8_t ProfilesCommand = 4;

class FacadeDevice : public ::testing::Test {
protected:
    std::shared_ptr<TServiceStub> service = std::make_shared<TServiceStub>();
    TSimLine line;
    TKvReaderBase facade{service};

    std::vector<std::uint8_t> SettingsCommands() {
        auto hold = line.bus.hold();
        std::vector<std::uint8_t> seen;
        for (const auto& [command, payload] : line.reader.state().requests)
            if (command == SetCardsMaskCommand || command == ProfilesCommand)
                seen.push_back(command);
        return seen;
    }
};

TEST_F(FacadeDevice, FindEndPointsWithNothingFound) {
    TKV_LIST_ENDPOINT_INFO list(3, TKV_ENDPOINT_INFO{});
    EXPECT_FALSE(facade.FindEndPoints(ET_UNKNOWN, list)) << "an empty filter selects nothing";
    EXPECT_TRUE(list.empty());
    QString text = QStringLiteral("stale");
    EXPECT_FALSE(facade.FindEndPoints(ET_UNKNOWN, text));
    EXPECT_TRUE(text.isEmpty());
    QString error;
    EXPECT_EQ(facade.GetLasrErrorr(error), 0u) << "finding nothing is no library error";
}

struct InitCase {
    bool clearProfiles;
    std::uint8_t mask;
    std::vector<std::uint8_t> commands;
};

TEST_F(FacadeDevice, InitDeviceSendsMaskAndClearingOnlyWhenAsked) {
    const InitCase cases[] = {
        {false, 0, {}},
        {false, 0x40, {SetCardsMaskCommand}},
        {true, 0, {ProfilesCommand}},
        {true, 0x3F, {SetCardsMaskCommand, ProfilesCommand}},
    };
    for (const auto& c : cases) {
        {
            auto hold = line.bus.hold();
            line.reader.state().requests.clear();
        }
        EXPECT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, c.clearProfiles, c.mask));
        EXPECT_EQ(SettingsCommands(), c.commands) << int(c.mask) << c.clearProfiles;
        if (c.mask != 0) {
            auto hold = line.bus.hold();
            EXPECT_EQ(line.reader.state().cards_mask, c.mask);
        }
    }
}

TEST_F(FacadeDevice, InitDeviceRefusedWhileTheWorkstationServiceRuns) {
    std::vector<std::pair<std::uint32_t, QString>> errors;
    facade.SetOnError([&](std::uint32_t code, const QString& text) { errors.emplace_back(code, text); });
    for (const auto state : {TServiceState::Running, TServiceState::StartPending, TServiceState::Paused}) {
        service->state = state;
        errors.clear();
        EXPECT_FALSE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0));
        QString text;
        EXPECT_EQ(facade.GetLasrErrorrEn(text), 35u);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, 35u);
        EXPECT_EQ(errors[0].second, text);
    }
    {
        auto hold = line.bus.hold();
        EXPECT_TRUE(line.reader.commands_seen().empty()) << "the reader is left alone";
    }
    for (const auto state : {TServiceState::Stopped, TServiceState::NotInstalled}) {
        service->state = state;
        EXPECT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0));
    }
}

TEST_F(FacadeDevice, DeviceReportOfTheReader) {
    {
        auto hold = line.bus.hold();
        line.reader.identity().serial = 0x12AB34;
        line.reader.identity().device_type = 16;
        line.reader.identity().firmware = 0x030E;
    }
    QString report;
    ASSERT_TRUE(facade.GetInfoEx(ET_SERIAL, line.address, 0, report));
    EXPECT_EQ(report, QStringLiteral(R"({"address":"0","serial":"0012AB34","device_type_int":"16",)"
                                     R"("device_type_str":"KL-8 USB Multi","firmware":"3.14"})"));
    facade.SetStrOutFormat(StrXml);
    ASSERT_TRUE(facade.GetInfoEx(ET_SERIAL, line.address, 0, report));
    EXPECT_TRUE(report.contains(QStringLiteral("\n    <serial>0012AB34</serial>\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\n    <firmware>3.14</firmware>\n")));
}

TEST_F(FacadeDevice, StatusNeedsInitialisationThenReportsTheCard) {
    TKV_STATUS_TYPE status = 0;
    std::uint8_t pins = 0;
    TKV_CARD_INFO card{};
    TKV_CARD_MEMORY memory{};
    EXPECT_FALSE(facade.GetStatus(ET_SERIAL, line.address, 0, status, pins, card, memory));
    QString error;
    EXPECT_EQ(facade.GetLasrErrorr(error), 16u);
    EXPECT_EQ(error, QStringLiteral("Устройству требуется инициализация"));

    ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, true, 0));
    ASSERT_TRUE(facade.GetStatus(ET_SERIAL, line.address, 0, status, pins, card, memory));
    EXPECT_EQ(status, KvStatusNoCard);
    line.place(std::make_shared<mifare_classic>(mifare_classic::size::one_k,
                                                std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
    facade.SetLengthCode(4);
    QString report;
    ASSERT_TRUE(facade.GetStatus(ET_SERIAL, line.address, 0, report));
    EXPECT_TRUE(report.startsWith(QStringLiteral(R"({"statustype_int":"9",)"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(R"("carduid":"DEADBEEF00000000")")));
    EXPECT_TRUE(report.contains(QStringLiteral(R"("formatinguid":"4022250974")")));
}

TEST_F(FacadeDevice, FindInitFirstDeviceWithNoEndpoint) {
    QByteArray found("unchanged");
    EXPECT_FALSE(facade.FindInitFirstDevice(ET_UNKNOWN, 0, 0, found));
    EXPECT_EQ(found, QByteArray("unchanged"));
}

TEST_F(FacadeDevice, FirmwareUpdateReportsItsOutcomeThroughTheLastError) {
    ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0));
    facade.UpdateFirmware(ET_SERIAL, line.address, 0, QStringLiteral("/no/such/folder/firmware.bin"),
                          nullptr);
    QString text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (facade.GetLasrErrorrEn(text) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(facade.GetLasrErrorrEn(text), 34u);
    EXPECT_EQ(text, QStringLiteral("File not found"));
}

TEST_F(FacadeDevice, ReplacingTheLibraryStopsEveryFacadesSearch) {
    ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0));
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    auto successor = std::make_unique<TKvReaderBase>(service);
    EXPECT_FALSE(facade.CheckStartCardFind()) << "stopped before the library was released";
    ASSERT_TRUE(successor->InitDevice(ET_SERIAL, line.address, 0, false, 0));
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0)) << "the old facade still works";
    successor.reset();
    EXPECT_FALSE(facade.CheckStartCardFind()) << "stopped before the library went";
    EXPECT_FALSE(facade.IsKvLoaded());
}

} // namespace
