// kvcfg's site commands against kvsim's simulated lines on pseudo-terminals: several lines of
// readers, with faults switched per reader as `kvsim --fault L:A=NAME` does.
#pragma once

#include "cli_fixture.h"

#include "kvsim_options.h"
#include "kvsim_world.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

using Memory = std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>;

class SiteTest : public CliTest {
protected:
    // A site as kvsim would serve it with these arguments.
    kvsim::world& Site(const std::vector<std::string>& args) {
        const auto parsed = kvsim::parse_options(args);
        EXPECT_EQ(parsed.error, "");
        sites.push_back(std::make_unique<kvsim::world>(parsed.opts));
        return *sites.back();
    }
    static QString Path(kvsim::world& site, int line) { return QString::fromStdString(site.line_path(line)); }
    static kvsim::simulated_reader& At(kvsim::world& site, int line, std::uint8_t address) {
        return site.line_bus(line).reader(address);
    }
    static Memory MemoryOf(kvsim::world& site, int line, std::uint8_t address) {
        auto hold = site.line_bus(line).hold();
        const auto& settings = At(site, line, address).state().settings;
        return {settings.stored(0), settings.stored(1)};
    }
    static std::size_t Requests(kvsim::world& site, int line, std::uint8_t address) {
        auto hold = site.line_bus(line).hold();
        return At(site, line, address).commands_seen().size();
    }
    // The lines printed, each split at its tabs.
    std::vector<QStringList> Rows() const {
        std::vector<QStringList> rows;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            rows.push_back(line.split(QLatin1Char('\t')));
        return rows;
    }
    QString Target(kvsim::world& site, int line, int address) const {
        return QStringLiteral("--com %1 --addr %2").arg(Path(site, line)).arg(address);
    }

    std::vector<std::unique_ptr<kvsim::world>> sites;
};
