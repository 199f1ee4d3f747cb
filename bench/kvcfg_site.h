// What the kvcfg site benchmarks share: a kvsim site of simulated lines, its targets on kvcfg's
// command line, and one in-process kvcfg run timed (as the tool runs it).
#pragma once

#include "KvCliCommands.h"
#include "KvReaderConfig.h"
#include "kvsim_options.h"
#include "kvsim_world.h"
#include "ratio_sampling.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace kvbench {

// `lines` lines of `readers` readers each, serial numbers counting up from `serial`.
inline std::unique_ptr<kvsim::world> simulated_site(const char* program, int lines, int readers,
                                                    const char* serial) {
    const auto parsed = kvsim::parse_options(
        {"--lines", std::to_string(lines), "--readers", std::to_string(readers), "--serial", serial});
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, parsed.error.c_str());
        std::exit(1);
    }
    return std::make_unique<kvsim::world>(parsed.opts);
}

inline QStringList site_targets(kvsim::world& w) {
    QStringList args;
    for (int line = 0; line < w.line_count(); ++line)
        args << "--com" << QString::fromStdString(w.line_path(line));
    return args;
}

// Microseconds of one kvcfg run. A run that fails, or whose output does not hold `mark` exactly
// `count` times (every reader it should reach), measures nothing: the program ends.
inline double timed_kvcfg(const char* program, const QStringList& args, const QString& config,
                          const QString& mark, int count,
                          std::function<void(TKvReaderConfig&)> prepare = {}) {
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    TKvCliContext ctx(o, e);
    ctx.configFolder = config;
    ctx.prepareConfig = std::move(prepare);
    return time_us([&] {
        if (KvCliRun(args, ctx) != KvCliOk || out.count(mark) != count) {
            o.flush();
            e.flush();
            std::fprintf(stderr, "%s: kvcfg %s\n%s%s", program, qPrintable(args.join(' ')), qPrintable(out),
                         qPrintable(err));
            std::exit(1);
        }
    });
}

} // namespace kvbench
