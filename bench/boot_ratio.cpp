// The firmware loader must keep the line busy. It loads a 256 KiB image over a pseudo-terminal
// into a simulated boot loader that answers at once; between two of its blocks, on the loader's
// own thread, one raw round trip of the same block frame and answer goes through the same
// pseudo-terminal with plain system calls. Single blocks and single round trips thus alternate,
// load from elsewhere on the machine falls on both alike, and their medians are compared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <QBuffer>

#include "KvBootProtocol.h"
#include "KvReaderConfigThreads.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int image_size = 256 * 1024;
constexpr int blocks = image_size / static_cast<int>(KvBootBlockSize);
// Blocks left out at the start, while caches and the simulator's thread settle.
constexpr int warm_up = 200;
static_assert(blocks - warm_up >= 2000, "medians of at least 2000 of each");

QByteArray image() {
    QByteArray bytes(image_size, '\0');
    for (int n = 0; n < image_size; ++n)
        bytes[n] = static_cast<char>(n * 7 + 3);
    return bytes;
}

double percentile(std::vector<double> values, double p) {
    const auto at = static_cast<std::ptrdiff_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[static_cast<std::size_t>(at)];
}

int open_raw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

bool raw_round_trip(int fd, const std::vector<std::uint8_t>& frame) {
    [[maybe_unused]] auto written = ::write(fd, frame.data(), frame.size());
    std::uint8_t answer[KvBootAnswerSize];
    std::size_t got = 0;
    while (got < sizeof answer) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const auto n = ::read(fd, answer + got, sizeof answer - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    return true;
}

double microseconds(clock_type::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void print(const char* what, const std::vector<double>& us) {
    std::printf("%-16s %8.1f us  %8.0f /s  (median of %zu; 10th %6.1f, 90th %6.1f us)\n", what,
                percentile(us, 0.5), 1e6 / percentile(us, 0.5), us.size(), percentile(us, 0.1),
                percentile(us, 0.9));
}

} // namespace

int main() {
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::pty_reader line(bus);
    // Opened before the loader takes the line for itself.
    const int fd = open_raw(line.path());
    const QByteArray bytes = image();
    const auto frame =
        KvBootBlockFrame(0, 0, reinterpret_cast<const std::uint8_t*>(bytes.constData()), KvBootBlockSize);

    TBoot loader(true, true);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    loader.Setstr(std::move(buffer));
    loader.SetHidSerial(QString::fromStdString(line.path()));
    loader.Waits().RestartMs = 0;

    std::vector<double> raw, block;
    raw.reserve(blocks);
    block.reserve(blocks);
    int reports = 0;
    bool raw_failed = false;
    clock_type::time_point left{};
    // Runs on the loader's thread as each block is about to go.
    QObject::connect(
        &loader, &TBoot::Progress, &loader,
        [&](qint64, qint64 total) {
            if (total >= 0)
                return;
            const auto entered = clock_type::now();
            if (reports++ > warm_up)
                block.push_back(microseconds(entered - left));
            raw_failed = raw_failed || !raw_round_trip(fd, frame);
            left = clock_type::now();
            if (reports > warm_up)
                raw.push_back(microseconds(left - entered));
        },
        Qt::DirectConnection);
    bool finished = false;
    QObject::connect(
        &loader, &TBoot::LogLine, &loader,
        [&](const QString& text) {
            finished = finished || text == QString::fromUtf8(KvBootText::EndOfImage);
        },
        Qt::DirectConnection);
    loader.Resume();
    loader.wait();
    ::close(fd);
    if (raw_failed || raw.empty()) {
        std::printf("the boot loader did not answer a raw block frame\n");
        return 1;
    }
    if (!finished || block.empty()) {
        std::printf("the loader did not finish the image\n");
        return 1;
    }
    print("raw round trip", raw);
    print("loader block", block);
    std::printf("blocks / raw     %8.2f (goal at least 0.9)\n",
                percentile(raw, 0.5) / percentile(block, 0.5));
    return 0;
}
