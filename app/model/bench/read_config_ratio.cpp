// ReadConfig must end each exchange with the answer frame's last byte. This measures a whole
// ReadConfig over a pseudo-terminal against a simulated reader that answers at once, beside
// the sum of the raw round trips of its frames through the same pseudo-terminal with plain
// system calls, and prints their ratio. The two alternate round by round and medians are
// compared, so that load from other processes falls on both alike.
#include "KvLinkFrame.h"
#include "KvReaderConfig.h"

#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 301;

struct Frame {
    std::vector<std::uint8_t> request;
    std::size_t answerLength;
};

// The frames of one ReadConfig: identification, PIN, four settings and five profile blocks.
std::vector<Frame> ReadConfigFrames(std::uint16_t pin) {
    std::vector<Frame> frames;
    frames.push_back({KvBuildRequest(KvCmd::Identify, 0, {}), 16});
    frames.push_back(
        {KvBuildRequest(KvCmd::Pin, 0,
                        {0, static_cast<std::uint8_t>(pin), static_cast<std::uint8_t>(pin >> 8)}),
         3});
    for (std::uint8_t area = 0; area < 2; ++area)
        for (std::uint8_t block = 0; block < (area == 0 ? 4 : 5); ++block)
            frames.push_back({KvBuildRequest(KvCmd::ReadBlock, 0, {area, block, 0}), 39});
    return frames;
}

class RawLine {
public:
    explicit RawLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios raw{};
        ::tcgetattr(fd_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd_, TCSANOW, &raw);
    }
    ~RawLine() { ::close(fd_); }

    void RoundTrips(const std::vector<Frame>& frames) {
        std::uint8_t answer[64];
        for (const Frame& f : frames) {
            [[maybe_unused]] auto written = ::write(fd_, f.request.data(), f.request.size());
            std::size_t got = 0;
            while (got < f.answerLength) {
                pollfd p{fd_, POLLIN, 0};
                ::poll(&p, 1, 1000);
                const auto n = ::read(fd_, answer + got, f.answerLength - got);
                if (n > 0)
                    got += static_cast<std::size_t>(n);
            }
        }
    }

private:
    int fd_;
};

double Us(Clock::time_point from) {
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::pty_reader line(bus);

    TKvReaderConfig config(folder.path());
    config.SetConType(TConType::CtCom);
    config.SethidSerial(QString::fromStdString(line.path()));
    const std::vector<Frame> frames = ReadConfigFrames(config.Setting().SettingsPin);

    bool ok = config.ReadConfig() == TError::KvOk;
    std::vector<double> readConfig, raw;
    for (int n = 0; n < kRounds; ++n) {
        auto start = Clock::now();
        ok = config.ReadConfig() == TError::KvOk && ok;
        readConfig.push_back(Us(start));
        // The settings object has closed the port; the raw line opens it only for its turn.
        RawLine rawLine(line.path());
        start = Clock::now();
        rawLine.RoundTrips(frames);
        raw.push_back(Us(start));
    }
    const double r = Median(raw), c = Median(readConfig);
    std::printf("raw round trips of its frames %9.1f us (median of %d)\n", r, kRounds);
    std::printf("ReadConfig                    %9.1f us%s\n", c, ok ? "" : "  (FAILED)");
    std::printf("ReadConfig / raw              %9.2f (goal at most 1.2)\n", c / r);
    return ok ? 0 : 1;
}
