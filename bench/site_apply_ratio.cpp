// kvcfg apply must work the lines of a site side by side and spend nothing per reader beyond the
// write itself. Against kvsim's simulated lines on pseudo-terminals, once with the link's own
// waits and once with its fixed waits shortened to 0, rounds alternate three runs of kvcfg (in-process, as
// the tool runs them): apply of one changed setting to 1 line x 4 readers, the same to 4 lines x 4 readers,
// and a single `kvcfg write` of the same change to one reader. The setting changes every round, so every
// reader is written each time.
#include "kvcfg_site.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr int readers_per_line = 4;
constexpr int warm_up = 1;

// Writes `{"settings":{"LockTime":value}}` to a file of the folder and returns its path.
QString lock_file(const QTemporaryDir& dir, const QString& name, int value) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(QStringLiteral(R"({"settings":{"LockTime":%1}})").arg(value).toUtf8()) < 0) {
        std::fprintf(stderr, "site_apply_ratio: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

// The link's fixed waits shortened to 0.
void no_waits(TKvReaderConfig& c) {
    auto& w = c.Waits();
    w.AfterStopReadMs = 0;
    w.BeforeStartReadMs = 0;
    w.AfterWriteMs = 0;
}

// Runs kvcfg; a run that does not write every reader it should measures nothing.
double timed_run(const QStringList& args, const QString& config, bool shortened, int written) {
    return kvbench::timed_kvcfg("site_apply_ratio", args, config, QStringLiteral("\twritten\n"), written,
                                shortened ? no_waits : std::function<void(TKvReaderConfig&)>{});
}

// One pass of `rounds` measured rounds; prints both comparisons and returns whether both goals
// were met.
bool pass(const char* title, bool shortened, int rounds) {
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    QDir().mkpath(config);
    auto one = kvbench::simulated_site("site_apply_ratio", 1, readers_per_line, "00C10000");
    auto four = kvbench::simulated_site("site_apply_ratio", 4, readers_per_line, "00C20000");
    const QStringList write{"--com", QString::fromStdString(one->line_path(0))};

    kvbench::paired_samples lines_side_by_side(warm_up);
    kvbench::paired_samples per_reader(warm_up);
    for (int round = 0; round < warm_up + rounds; ++round) {
        const QString file = lock_file(dir, QStringLiteral("lock%1.json").arg(round), 1 + round % 2);
        const double apply_one = timed_run(QStringList{"apply", file} + kvbench::site_targets(*one), config,
                                           shortened, readers_per_line);
        const double apply_four = timed_run(QStringList{"apply", file} + kvbench::site_targets(*four), config,
                                            shortened, 4 * readers_per_line);
        // A value apply never writes, so that this write and the next round's apply change the
        // reader at address 0 of the single line too.
        const QString back = lock_file(dir, QStringLiteral("back%1.json").arg(round), 3 + round % 2);
        const double write_one = timed_run(QStringList{"write", back} + write, config, shortened, 0);
        lines_side_by_side.add(apply_one, apply_four);
        per_reader.add(write_one, apply_one / readers_per_line);
    }

    std::printf("%s\n\n", title);
    const bool parallel = kvbench::print_comparison(
        {"apply 1 line", "apply 4 lines", "4 lines / 1 line", kvbench::ratio_kind::slowdown, 1.3},
        lines_side_by_side);
    std::printf("\n");
    const bool overhead = kvbench::print_comparison(
        {"write 1 reader", "apply, per reader", "per reader/write", kvbench::ratio_kind::slowdown, 1.1},
        per_reader);
    std::printf("\n");
    return parallel && overhead;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("kvcfg apply of one changed setting to %d readers a line\n\n", readers_per_line);
    // As an installer meets it: the reader's 500 ms to store written blocks dominates.
    const bool product = pass("With the link's own waits:", false, 7);
    // The exchange alone, where any cost per reader of the site commands would show. Without the
    // waits the simulated lines cost processor time only, so 4 lines side by side cannot take less
    // than 4 / processors times one line: this pass is told, its first goal not held to.
    pass("With the link's fixed waits shortened to 0 (the frames alone):", true, 40);
    std::printf("(frames alone the lines compete for %u processors: 4 lines need 4 times the processor\n"
                "time of one, so their ratio shows the machine, not the command)\n",
                std::thread::hardware_concurrency());
    return product ? 0 : 1;
}
