// kvcfg upgrade must update the lines of a site side by side: against kvsim's simulated lines on
// pseudo-terminals, with the loader's and the link's own waits, rounds alternate two runs of kvcfg
// (in-process, as the tool runs them): upgrade of one image to 1 line x 2 readers, and the same to
// 4 lines x 2 readers. Every reader is updated each time (no --only-below).
#include "KvCliCommands.h"
#include "kvsim_options.h"
#include "kvsim_world.h"
#include "ratio_sampling.h"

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

std::unique_ptr<kvsim::world> site(int lines, const char* serial) {
    const auto parsed = kvsim::parse_options({"--lines", std::to_string(lines), "--readers",
                                              std::to_string(readers_per_line), "--serial", serial});
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "site_upgrade_ratio: %s\n", parsed.error.c_str());
        std::exit(1);
    }
    return std::make_unique<kvsim::world>(parsed.opts);
}

QStringList targets(kvsim::world& w) {
    QStringList args;
    for (int line = 0; line < w.line_count(); ++line)
        args << "--com" << QString::fromStdString(w.line_path(line));
    return args;
}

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

// Runs kvcfg; a run that does not update every reader measures nothing.
double timed_run(const QStringList& args, const QString& config, int updated) {
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    TKvCliContext ctx(o, e);
    ctx.configFolder = config;
    return kvbench::time_us([&] {
        if (KvCliRun(args, ctx) != KvCliOk || out.count(QLatin1String("\tupdated ")) != updated) {
            o.flush();
            e.flush();
            std::fprintf(stderr, "site_upgrade_ratio: kvcfg %s\n%s%s", qPrintable(args.join(' ')),
                         qPrintable(out), qPrintable(err));
            std::exit(1);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    QDir().mkpath(config);
    const QString image = image_file(dir);
    auto one = site(1, "00C10000");
    auto four = site(4, "00C20000");

    kvbench::paired_samples lines_side_by_side(warm_up);
    for (int round = 0; round < warm_up + rounds; ++round) {
        const double upgrade_one =
            timed_run(QStringList{"upgrade", image} + targets(*one), config, readers_per_line);
        const double upgrade_four =
            timed_run(QStringList{"upgrade", image} + targets(*four), config, 4 * readers_per_line);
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
