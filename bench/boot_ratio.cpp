// The firmware loader must keep the line busy. It loads a 256 KiB image over a pseudo-terminal
// into a simulated boot loader that answers at once; between two of its blocks, on the loader's
// own thread, one raw round trip of the same block frame and answer goes through the same
// pseudo-terminal with plain system calls. Single blocks and single round trips thus alternate,
// load from elsewhere on the machine falls on both alike, and their medians are compared.
#include <cstdio>
#include <unistd.h>
#include <vector>

#include <QBuffer>

#include "KvBootProtocol.h"
#include "KvReaderConfigThreads.h"
#include "ratio_sampling.h"
#include "raw_line.h"

namespace {

constexpr int image_size = 256 * 1024;
constexpr int blocks = image_size / static_cast<int>(KvBootBlockSize);
static_assert(blocks - kvbench::default_warm_up >= kvbench::min_rounds);

QByteArray image() {
    QByteArray bytes(image_size, '\0');
    for (int n = 0; n < image_size; ++n)
        bytes[n] = static_cast<char>(n * 7 + 3);
    return bytes;
}

} // namespace

int main() {
    kvbench::simulated_line line;
    // Opened before the loader takes the line for itself.
    const int fd = line.open_raw();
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

    kvbench::interleaved_round_trips raw(fd);
    // Runs on the loader's thread as each block is about to go.
    QObject::connect(
        &loader, &TBoot::Progress, &loader,
        [&](qint64, qint64 total) {
            if (total >= 0)
                return;
            raw.round_trip(frame.data(), frame.size());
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
    if (raw.failed() || raw.samples().rounds() == 0) {
        std::printf("the boot loader did not answer a raw block frame\n");
        return 1;
    }
    if (!finished) {
        std::printf("the loader did not finish the image\n");
        return 1;
    }
    kvbench::print_comparison(
        {"raw round trip", "loader block", "blocks / raw", kvbench::ratio_kind::pace, 0.95}, raw.samples());
    return 0;
}
