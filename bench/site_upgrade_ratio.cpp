// kvcfg upgrade must update the lines of a site side by side: against kvsim's simulated lines on
// pseudo-terminals, with the loader's and the link's own waits, rounds alternate two runs of kvcfg
// (in-process, as the tool runs them): upgrade of one image to 1 line x 2 readers, and the same to
// 4 lines x 2 readers. Every reader is updated each time (no --only-below).
#include "kvcfg_site.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int readers_per_line = 2;
constexpr int warm_up = 1;
constexpr int rounds = 5;
// An image of 4 KB that the simulated boot loader takes for firmware 3.16; its last block is short.
constexpr int image_size = 4 * 1024 + 10;

QString image_file(const QTemporaryDir& dir) {
    QByteArray bytes(image_size, '\0');
    for (int n = 0; n < image_size; ++n)
        bytes[n] = static_cast<char>(n * 7 + 3);
    bytes.replace(0, 6, QByteArray("KVFW\x03\x10", 6));
    const QString path = dir.filePath("fw.bin");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "site_upgrade_ratio: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    QDir().mkpath(config);
    const QString image = image_file(dir);
    auto one = kvbench::simulated_site("site_upgrade_ratio", 1, readers_per_line, "00C10000");
    auto four = kvbench::simulated_site("site_upgrade_ratio", 4, readers_per_line, "00C20000");

    kvbench::paired_samples lines_side_by_side(warm_up);
    for (int round = 0; round < warm_up + rounds; ++round) {
        // A run that does not update every reader measures nothing.
        const double upgrade_one = kvbench::timed_kvcfg(
            "site_upgrade_ratio", QStringList{"upgrade", image} + kvbench::site_targets(*one), config,
            QStringLiteral("\tupdated "), readers_per_line);
        const double upgrade_four = kvbench::timed_kvcfg(
            "site_upgrade_ratio", QStringList{"upgrade", image} + kvbench::site_targets(*four), config,
            QStringLiteral("\tupdated "), 4 * readers_per_line);
        lines_side_by_side.add(upgrade_one, upgrade_four);
    }
    std::printf("kvcfg upgrade of a %d-byte image to %d readers a line, with the loader's own waits\n\n",
                image_size, readers_per_line);
    const bool met = kvbench::print_comparison(
        {"upgrade 1 line", "upgrade 4 lines", "4 lines / 1 line", kvbench::ratio_kind::slowdown, 1.3},
        lines_side_by_side);
    std::printf("\n");
    return met ? 0 : 1;
}
