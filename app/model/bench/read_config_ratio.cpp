// ReadConfig must end each exchange with the answer frame's last byte. This measures a whole
// ReadConfig over a pseudo-terminal against a simulated reader that answers at once, beside
// the raw round trips of its frames through the same pseudo-terminal with plain system calls
// (write, poll, read), one of each in turn.
#include "KvLinkFrame.h"
#include "KvReaderConfig.h"

#include "ratio_sampling.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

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

    bool RoundTrips(const std::vector<Frame>& frames) {
        std::uint8_t answer[64];
        for (const Frame& f : frames) {
            if (::write(fd_, f.request.data(), f.request.size()) != static_cast<ssize_t>(f.request.size()))
                return false;
            std::size_t got = 0;
            while (got < f.answerLength) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 1000) <= 0)
                    return false;
                const auto n = ::read(fd_, answer + got, f.answerLength - got);
                if (n > 0)
                    got += static_cast<std::size_t>(n);
            }
        }
        return true;
    }

private:
    int fd_;
};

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

    bool ok = true, rawOk = true;
    kvbench::paired_samples samples;
    for (int n = 0; n < kvbench::default_warm_up + kvbench::min_rounds; ++n) {
        double rawUs = 0;
        {
            // The settings object closes the port after each read; the raw line opens it only for its turn.
            RawLine rawLine(line.path());
            rawUs = kvbench::time_us([&] { rawOk = rawLine.RoundTrips(frames) && rawOk; });
        }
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
