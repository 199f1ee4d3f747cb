#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "KvReaderApiBase.h"
#include "reader/reader_peripherals.h"
#include "sim_line.h"

namespace {

using namespace std::chrono_literals;
using Report = std::array<int, 4>; // stage, current block, total blocks, error

std::mutex ReportsMutex;
std::vector<Report> Reports;

void RecordProgress(int stage, int current, int total, int error) {
    std::lock_guard lock(ReportsMutex);
    Reports.push_back({stage, current, total, error});
}

bool Finished() {
    std::lock_guard lock(ReportsMutex);
    return !Reports.empty() &&
           (Reports.back()[0] == STAGE_COMPLETE || Reports.back()[0] == STAGE_COMPLETE_ERROR);
}

TEST(FacadeFirmware, UpdateRunsInTheBackgroundAndLoadsTheImage) {
    TSimLine line;
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, false, 0));
    std::vector<std::uint8_t> image(100);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const auto path =
        std::filesystem::temp_directory_path() / ("kv_sdkclient_fw_" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    Reports.clear();
    // The reader takes seconds to restart into its boot loader: the call is back long before.
    EXPECT_TRUE(facade.UpdateFirmware(ET_SERIAL, line.address, 0, QString::fromStdString(path.string()),
                                      RecordProgress));
    EXPECT_FALSE(Finished());
    // Marks the last error so the background thread's write of it can be seen.
    TKvReaderBaseTestAccess::SetLastError(facade, 77);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::filesystem::remove(path);
    ASSERT_TRUE(Finished());
    {
        std::lock_guard lock(ReportsMutex);
        EXPECT_EQ(Reports.back()[0], STAGE_COMPLETE);
        EXPECT_EQ(TKvReaderBase::StageType2Str(Reports.back()[0]), QStringLiteral("Прошивка завершена"));
    }
    // The last error is written when the library call returns, just after its last report.
    QString text;
    for (int i = 0; i < 500 && facade.GetLasrErrorrEn(text) == 77; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(facade.GetLasrErrorrEn(text), 0u);
    auto hold = line.bus.hold();
    EXPECT_EQ(kvsim::peripherals_of(line.reader).boot.image(), image);
}

} // namespace
