// ReadConfig must end each exchange with the answer frame's last byte. This measures a whole
// ReadConfig over a pseudo-terminal against a simulated reader that answers at once, beside
// the raw round trips of its frames through the same pseudo-terminal with plain system calls
// (write, poll, read), one of each in turn.
#include "KvLinkFrame.h"
#include "KvReaderConfig.h"

#include "ratio_sampling.h"
#include "raw_line.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// The frames of one ReadConfig: identification, PIN, four settings and five profile blocks.
std::vector<std::vector<std::uint8_t>> ReadConfigFrames(std::uint16_t pin) {
    std::vector<std::vector<std::uint8_t>> frames;
    frames.push_back(KvBuildRequest(KvCmd::Identify, 0, {}));
    frames.push_back(KvBuildRequest(
        KvCmd::Pin, 0, {0, static_cast<std::uint8_t>(pin), static_cast<std::uint8_t>(pin >> 8)}));
    for (std::uint8_t area = 0; area < 2; ++area)
        for (std::uint8_t block = 0; block < (area == 0 ? 4 : 5); ++block)
            frames.push_back(KvBuildRequest(KvCmd::ReadBlock, 0, {area, block, 0}));
    return frames;
}

bool RawRoundTrips(int fd, const std::vector<std::vector<std::uint8_t>>& frames) {
    for (const auto& frame : frames)
        if (!kvbench::raw_round_trip(fd, frame.data(), frame.size()))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    kvbench::simulated_line line;

    TKvReaderConfig config(folder.path());
    config.SetConType(TConType::CtCom);
    config.SethidSerial(QString::fromStdString(line.path()));
    const auto frames = ReadConfigFrames(config.Setting().SettingsPin);

    bool ok = true, rawOk = true;
    kvbench::paired_samples samples;
    for (int n = 0; n < kvbench::default_warm_up + kvbench::min_rounds; ++n) {
        // The settings object closes the port after each read; the raw side opens it only for its turn.
        const int fd = line.open_raw();
        const double rawUs = kvbench::time_us([&] { rawOk = RawRoundTrips(fd, frames) && rawOk; });
        ::close(fd);
        samples.add(rawUs, kvbench::time_us([&] { ok = config.ReadConfig() == TError::KvOk && ok; }));
    }
    if (!ok || !rawOk) {
        std::printf("%s\n", ok ? "the simulated reader did not answer a raw frame" : "ReadConfig failed");
        return 1;
    }
    kvbench::print_comparison(
        {"raw round trips", "ReadConfig", "ReadConfig / raw", kvbench::ratio_kind::slowdown, 1.15}, samples);
    return 0;
}
