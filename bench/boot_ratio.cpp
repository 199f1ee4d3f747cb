// The firmware loader must keep the line busy: this loads a 256 KiB image over a
// pseudo-terminal into a simulated boot loader that answers at once, and compares its
// blocks per second with raw round trips per second of the same block frame and answer
// through the same pseudo-terminal with plain system calls.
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
#include "reader/reader_peripherals.h"
#include "reader/simulated_bus.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int image_size = 256 * 1024;
constexpr int blocks = image_size / static_cast<int>(KvBootBlockSize);
constexpr int raw_rounds = blocks;
// The machine is shared: each side is measured several times, interleaved, and its best run kept.
constexpr int runs = 9;

QByteArray image() {
    QByteArray bytes(image_size, '\0');
    for (int n = 0; n < image_size; ++n)
        bytes[n] = static_cast<char>(n * 7 + 3);
    return bytes;
}

// Seconds from the first block's progress report to the end of the image.
double loader_seconds(const std::string& path) {
    TBoot loader(true, true);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(image());
    buffer->open(QIODevice::ReadOnly);
    loader.Setstr(std::move(buffer));
    loader.SetHidSerial(QString::fromStdString(path));
    loader.Waits().RestartMs = 0;
    clock_type::time_point first{}, last{};
    QObject::connect(
        &loader, &TBoot::Progress, &loader,
        [&](qint64 cnt, qint64 total) {
            if (total < 0 && cnt == 0)
                first = clock_type::now();
        },
        Qt::DirectConnection);
    QObject::connect(
        &loader, &TBoot::LogLine, &loader,
        [&](const QString& line) {
            if (line == QString::fromUtf8(KvBootText::EndOfImage))
                last = clock_type::now();
        },
        Qt::DirectConnection);
    loader.Resume();
    loader.wait();
    if (last == clock_type::time_point{})
        return -1;
    return std::chrono::duration<double>(last - first).count();
}

double raw_seconds_per_round(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    const auto bytes = image();
    const auto frame =
        KvBootBlockFrame(0, 0, reinterpret_cast<const std::uint8_t*>(bytes.constData()), KvBootBlockSize);
    std::vector<std::uint8_t> answer(KvBootAnswerSize);
    const auto round_trip = [&] {
        [[maybe_unused]] auto written = ::write(fd, frame.data(), frame.size());
        std::size_t got = 0;
        while (got < answer.size()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return false;
            const auto n = ::read(fd, answer.data() + got, answer.size() - got);
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        return true;
    };
    round_trip();
    const auto start = clock_type::now();
    for (int n = 0; n < raw_rounds; ++n)
        if (!round_trip()) {
            ::close(fd);
            return -1;
        }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count() / raw_rounds;
    ::close(fd);
    return seconds;
}

} // namespace

int main() {
    kvsim::simulated_bus bus;
    auto& reader = bus.attach(0);
    kvsim::pty_reader line(bus);

    double raw_best = 0, loader_best = 0;
    for (int run = 0; run < runs; ++run) {
        {
            // The loader leaves the boot loader at the end; raw block frames need it entered.
            auto hold = bus.hold();
            kvsim::peripherals_of(reader).boot.in_boot = true;
        }
        const double raw = raw_seconds_per_round(line.path());
        if (raw <= 0) {
            std::printf("the boot loader did not answer a raw block frame\n");
            return 1;
        }
        const double seconds = loader_seconds(line.path());
        if (seconds <= 0) {
            std::printf("the loader did not finish the image\n");
            return 1;
        }
        raw_best = run == 0 ? raw : std::min(raw_best, raw);
        loader_best = run == 0 ? seconds : std::min(loader_best, seconds);
    }
    const double raw_per_second = 1.0 / raw_best;
    const double blocks_per_second = blocks / loader_best;
    std::printf("raw round trips  %9.0f /s\n", raw_per_second);
    std::printf("loader blocks    %9.0f /s (%d blocks of a 256 KiB image)\n", blocks_per_second, blocks);
    std::printf("blocks / raw     %9.2f (goal at least 0.8)\n", blocks_per_second / raw_per_second);
    return 0;
}
