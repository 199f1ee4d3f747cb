// upgrade: one firmware image loaded into the readers of a site that need it, through each
// reader's boot loader: the lines at once, the readers of one line one after another, canaries
// first, and no new update started once too many failed.
#include "KvCliCommands.h"
#include "KvCliConfigJson.h"
#include "KvCliConnect.h"
#include "KvCliSite.h"

#include "KvBootImage.h"
#include "KvBootProtocol.h"
#include "KvReaderConfigThreads.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonValue>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr int WorkerPollMs = 10;
constexpr int BootPollMs = 5;
const QLatin1String Failed("failed: ");

// "3.15" as 3 * 256 + 15, the order of firmware versions; -1 when it is no version.
int VersionOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    bool major = false;
    bool minor = false;
    const int a = parts.value(0).toInt(&major);
    const int b = parts.value(1).toInt(&minor);
    if (parts.size() != 2 || !major || !minor || a < 0 || a > 255 || b < 0 || b > 255)
        return -1;
    return a * 256 + b;
}

bool PositiveCount(const TKvCliArgs& args, const char* option, int& value, QString& error) {
    value = 0;
    if (!args.Has(QLatin1String(option)))
        return true;
    bool ok = false;
    value = args.Value(QLatin1String(option)).toInt(&ok);
    if (!ok || value < 1) {
        error = QStringLiteral("%1 takes a number of readers, at least 1").arg(QLatin1String(option));
        return false;
    }
    return true;
}

struct TUpgradeOptions {
    int onlyBelow = -1; // a version; -1: every reader
    int onlyModel = -1;
    int canary = 0;
    int maxFailures = 0; // 0: no bound
    bool dryRun = false;
};

bool ParseOptions(const TKvCliArgs& args, TUpgradeOptions& o, QString& error) {
    if (args.Has("--only-below")) {
        o.onlyBelow = VersionOf(args.Value("--only-below"));
        if (o.onlyBelow < 0) {
            error = QStringLiteral("--only-below takes a firmware version, MAJ.MIN (3.15)");
            return false;
        }
    }
    if (args.Has("--only-model")) {
        bool ok = false;
        o.onlyModel = args.Value("--only-model").toInt(&ok);
        if (!ok || o.onlyModel < 0 || o.onlyModel > 255) {
            error = QStringLiteral("--only-model takes a model code, 0-255");
            return false;
        }
    }
    o.dryRun = args.Has("--dry-run");
    if (!PositiveCount(args, "--canary", o.canary, error) ||
        !PositiveCount(args, "--max-failures", o.maxFailures, error))
        return false;
    if (o.dryRun && (o.canary > 0 || o.maxFailures > 0)) {
        error = QStringLiteral("--canary and --max-failures go without --dry-run");
        return false;
    }
    return true;
}

void Fail(TKvCliSiteReader& reader, const QString& why) {
    reader.status = KvCliFailed;
    reader.outcome = Failed + why;
    reader.reason = why;
}

void Skip(TKvCliSiteReader& reader, const QString& why) {
    // Not updated as asked: the run did not do its work there.
    reader.status = KvCliFailed;
    reader.outcome = QStringLiteral("skipped: ") + why;
    reader.reason = why;
}

// The device path of each USB reader to update, by its target.
using TDevices = std::map<QString, QString>;

// One reader to update, on its line.
struct TJob {
    TKvCliSiteReader* reader;
    std::size_t line;
    std::size_t place; // among the jobs of its line
};

// Why a transfer did not end with the reader back in its application, from what the loader
// logged and the last exchange that failed.
QString WhyNotUpdated(const TBoot& boot, const QStringList& log, bool interrupted) {
    if (interrupted)
        return QStringLiteral("interrupted; the reader stays in its boot loader");
    for (const char* refusal : {"ERROR MODEL", "ERROR DEVICE"})
        if (log.contains(QLatin1String(refusal)))
            return QStringLiteral("mismatch: the boot loader refused the image (%1)")
                .arg(QLatin1String(refusal));
    const QString blockFailed = QString::fromUtf8(KvBootText::BlockFailed);
    for (qsizetype n = 0; n < log.size(); ++n)
        if (log[n].startsWith(blockFailed)) {
            const QString last = n > 0 ? log[n - 1] : QString();
            return QStringLiteral("refused block %1%2")
                .arg(log[n].mid(blockFailed.size()),
                     last.startsWith(QLatin1String("ERROR")) ? QStringLiteral(" (%1)").arg(last) : QString());
        }
    const TKvLinkError fault = boot.LastFault();
    switch (fault.Kind) {
    case TKvLinkErrorKind::CannotOpen:
    case TKvLinkErrorKind::NoAnswer:
    case TKvLinkErrorKind::PortFailed:
        return QStringLiteral("not answering: ") + fault.Text;
    case TKvLinkErrorKind::BadAnswer:
    case TKvLinkErrorKind::Refused:
    case TKvLinkErrorKind::Terminal:
        return fault.Text;
    case TKvLinkErrorKind::None:
        break;
    }
    return QStringLiteral("the boot loader ended the transfer (%1)")
        .arg(log.isEmpty() ? QStringLiteral("no answer") : log.last());
}

// Loads the image into one reader and reads it again; runs on its line's worker.
void Update(TKvCliSiteReader& reader, const QByteArray& image, const QString& device, TKvCliContext& ctx) {
    const bool isCom = reader.target.kind == TKvCliTarget::Kind::Com;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(image);
    buffer->open(QIODevice::ReadOnly);
    TBoot boot(true, isCom);
    boot.Setstr(std::move(buffer));
    boot.SetComAdr(reader.target.comAddr);
    boot.SetHidSerial(isCom ? reader.target.address : device);
    QObject receiver;
    QStringList log;
    boot.Setmemo(&receiver, [&log](const QString& line) { log << line; });
    if (ctx.prepareBoot)
        ctx.prepareBoot(boot);
    boot.Resume();
    bool stopAsked = false;
    while (!boot.wait(BootPollMs)) {
        QCoreApplication::processEvents();
        if (ctx.Interrupted() && !stopAsked) {
            boot.Terminate();
            stopAsked = true;
        }
    }
    QCoreApplication::sendPostedEvents(&receiver);
    if (!boot.Updated()) {
        Fail(reader, WhyNotUpdated(boot, log, stopAsked));
        return;
    }
    // What the reader runs now is what it tells when read again.
    QString text;
    const auto config = KvCliReadKeepingWhy(reader.target, ctx, "reading it after the update", text);
    if (!config) {
        Fail(reader, QStringLiteral("not answering: ") + text.trimmed().remove(QStringLiteral("kvcfg: ")));
        return;
    }
    const QString after = KvCliIdentityJson(*config).value("firmware").toString();
    const QString before = reader.inBoot
                               ? QStringLiteral("boot loader")
                               : reader.config.value("identity").toObject().value("firmware").toString();
    reader.status = KvCliOk;
    reader.outcome = QStringLiteral("updated %1 -> %2").arg(before, after);
    reader.reason.clear();
    reader.extra.insert(QStringLiteral("firmwareAfter"), after);
    if (reader.inBoot) {
        // Found in its boot loader, it tells who it is only now; it had no firmware before.
        reader.serial = config->SerNumber();
        QJsonObject identity = KvCliIdentityJson(*config);
        identity.remove(QStringLiteral("firmware"));
        reader.config = QJsonObject{{"identity", identity}};
    }
}

// Shared by the line workers: how many updates failed, and whether to start no more.
struct TRunState {
    std::atomic<int> failures{0};
    int maxFailures = 0;
};

// Runs the jobs, one worker per line, the jobs of a line in order.
void RunJobs(const std::vector<TJob>& jobs, std::size_t lineCount, const QByteArray& image,
             const TDevices& devices, TRunState& state, TKvCliContext& ctx) {
    std::vector<std::vector<const TJob*>> perLine(lineCount);
    for (const TJob& job : jobs)
        perLine[job.line].push_back(&job);
    std::vector<std::unique_ptr<QThread>> workers;
    for (auto& line : perLine) {
        if (line.empty())
            continue;
        workers.emplace_back(QThread::create([&, line] {
            for (const TJob* job : line) {
                TKvCliSiteReader& reader = *job->reader;
                if (ctx.Interrupted()) {
                    Skip(reader, QStringLiteral("interrupted"));
                    continue;
                }
                if (state.maxFailures > 0 && state.failures.load() >= state.maxFailures) {
                    Skip(reader, QStringLiteral("--max-failures %1 reached").arg(state.maxFailures));
                    continue;
                }
                const auto device = devices.find(KvCliSiteTargetText(reader.target));
                Update(reader, image, device == devices.end() ? QString() : device->second, ctx);
                if (reader.status != KvCliOk)
                    ++state.failures;
            }
        }));
        workers.back()->start();
    }
    for (auto& worker : workers)
        while (!worker->wait(QDeadlineTimer(WorkerPollMs)))
            QCoreApplication::processEvents();
}

int Upgrade(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    TUpgradeOptions options;
    QString error;
    if (!ParseOptions(parsed, options, error))
        return ctx.Fail(KvCliUsage, error);
    // The image is read and judged once, before any reader is reached; every reader gets these
    // bytes, and nothing else.
    const QString path = parsed.Positionals().front();
    std::unique_ptr<QIODevice> file;
    if (const TKvBootImageFault fault = KvOpenBootImage(path, file); fault != TKvBootImageFault::None)
        return ctx.Fail(
            KvCliUsage,
            QStringLiteral("cannot read the image %1: %2").arg(path, KvBootImageFaultTextEn(fault)));
    const qint64 size = file->size();
    const QByteArray image = file->read(size);
    if (image.size() != size)
        return ctx.Fail(KvCliUsage, QStringLiteral("cannot read the image %1: %2")
                                        .arg(path, KvBootImageFaultTextEn(TKvBootImageFault::Unreadable)));
    file.reset();
    std::vector<TKvCliSiteLine> lines;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);

    // Every reader is read first; what it reports decides whether it is updated.
    std::mutex devicesLock;
    TDevices devices;
    auto readers =
        KvCliSiteVisit(lines, ctx, [&](TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext&) {
            const QJsonObject identity = reader.config.value("identity").toObject();
            const int model = identity.value("modelCode").toInt();
            if (options.onlyModel >= 0 && model != options.onlyModel) {
                reader.outcome = QStringLiteral("skipped: model %1").arg(model);
                reader.reason = QStringLiteral("model %1").arg(model);
            } else if (options.onlyBelow >= 0 &&
                       VersionOf(identity.value("firmware").toString()) >= options.onlyBelow) {
                reader.outcome = QStringLiteral("current");
            } else {
                reader.outcome = QStringLiteral("would update");
                // The loader finds a USB reader by its device path.
                std::lock_guard lock(devicesLock);
                devices[KvCliSiteTargetText(reader.target)] = config.hidSerial();
            }
        });
    std::map<QString, std::size_t> lineOf;
    for (std::size_t n = 0; n < lines.size(); ++n)
        for (const TKvCliTarget& t : lines[n].targets)
            lineOf[KvCliSiteTargetText(t)] = n;
    const auto usb = std::count_if(readers.begin(), readers.end(), [](const TKvCliSiteReader& r) {
        return r.target.kind == TKvCliTarget::Kind::Usb && (r.read || r.inBoot);
    });
    std::vector<TJob> jobs;
    std::vector<std::size_t> perLine(lines.size(), 0);
    for (TKvCliSiteReader& r : readers) {
        if (!r.read && !r.inBoot) {
            // A reader that cannot be read cannot be updated: "failed: not answering: ...".
            Fail(r, r.outcome);
            continue;
        }
        if (!r.inBoot && r.outcome != QLatin1String("would update"))
            continue;
        // A reader in its boot loader holds no firmware to keep: it is always completed.
        r.status = KvCliOk;
        r.outcome = QStringLiteral("would update");
        r.reason = r.inBoot ? QStringLiteral("in boot loader") : QString();
        // The boot loader of a USB reader is found as the first reader attached: with more than one
        // the image could go to another reader than the one meant.
        if (r.target.kind == TKvCliTarget::Kind::Usb && usb > 1) {
            Fail(r,
                 QStringLiteral("%1 USB readers are attached, and a boot loader cannot be told whose it is; "
                                "attach one at a time")
                     .arg(usb));
            continue;
        }
        const std::size_t line = lineOf[KvCliSiteTargetText(r.target)];
        jobs.push_back({&r, line, perLine[line]++});
    }
    if (!options.dryRun && !jobs.empty()) {
        TRunState state;
        state.maxFailures = options.maxFailures;
        // Canaries: the first jobs of each line in turn, so that they run on every line at once and
        // never wait behind a job of their own line.
        std::vector<TJob> order = jobs;
        std::stable_sort(order.begin(), order.end(),
                         [](const TJob& a, const TJob& b) { return a.place < b.place; });
        const std::size_t canaries =
            std::min<std::size_t>(static_cast<std::size_t>(options.canary), order.size());
        std::vector<TJob> first(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(canaries));
        std::vector<TJob> rest(order.begin() + static_cast<std::ptrdiff_t>(canaries), order.end());
        std::sort(rest.begin(), rest.end(), [](const TJob& a, const TJob& b) {
            return a.line != b.line ? a.line < b.line : a.place < b.place;
        });
        RunJobs(first, lines.size(), image, devices, state, ctx);
        if (state.failures.load() > 0) {
            for (const TJob& job : rest)
                Skip(*job.reader, QStringLiteral("a canary failed"));
        } else {
            RunJobs(rest, lines.size(), image, devices, state, ctx);
        }
    }
    for (TKvCliSiteReader& r : readers)
        if (!r.extra.contains(QStringLiteral("firmwareAfter")))
            r.extra.insert(QStringLiteral("firmwareAfter"), QJsonValue());
    return KvCliSitePrint(readers, ctx, parsed.Has("--json") ? QStringLiteral("upgrade") : QString());
}

} // namespace

TKvCliCommand KvCliUpgradeCommand() {
    // Firmware goes over USB or a line; a face terminal does not pass the boot loader's frames.
    std::vector<TKvCliOption> options;
    for (const TKvCliOption& o : KvCliSiteJsonOptions())
        if (QLatin1String(o.name) != QLatin1String("--face") &&
            QLatin1String(o.name) != QLatin1String("--pass"))
            options.push_back(o);
    options.push_back({"--only-below", "MAJ.MIN"});
    options.push_back({"--only-model", "CODE"});
    options.push_back({"--canary", "N"});
    options.push_back({"--max-failures", "K"});
    options.push_back({"--dry-run"});
    TKvCliCommand command{
        "upgrade",
        "load a firmware image into every reader of a site that needs it",
        QStringLiteral(
            "usage: kvcfg upgrade IMAGE TARGETS [--only-below MAJ.MIN] [--only-model CODE] [--canary N]\n"
            "                     [--max-failures K] [--dry-run] [--json]\n"
            "Loads the firmware image file IMAGE into every reader that answers, through its boot\n"
            "loader, as 'kvcfg firmware' does for one, over USB or RS-485 lines (--usb, --com,\n"
            "--all-com; --face is not taken: a face terminal does not carry a boot loader's frames).\n"
            "IMAGE is read and checked once before any\n"
            "reader is reached (a regular file of 1 to %1 bytes; any other is refused, status 2),\n"
            "and every reader gets exactly its bytes. Lines are updated at the same time, the readers\n"
            "of one line one after another (a line carries one transfer). After its update each\n"
            "reader is read again and the firmware it then reports is printed. A reader found in its\n"
            "boot loader (an update cut short, a power cut) is updated whatever --only-below and\n"
            "--only-model say: it holds no firmware to keep, and its boot loader refuses an image of\n"
            "another model. Over USB only one reader may be attached: its boot loader is found as the\n"
            "first reader attached.\n"
            "  --only-below MAJ.MIN  only readers whose firmware is older; the others are 'current'\n"
            "                        and not touched\n"
            "  --only-model CODE     only readers of this model code; the others are 'skipped: model N'\n"
            "  --canary N            update N readers first (the first of each line in turn); if one\n"
            "                        fails, no other is updated ('skipped: a canary failed')\n"
            "  --max-failures K      start no new update once K have failed ('skipped: --max-failures\n"
            "                        K reached')\n"
            "  --dry-run             update nothing; the readers that would be are 'would update'\n"
            "Prints a line per reader: TARGET, serial number and outcome, separated by tabs. The\n"
            "outcome is 'updated A.B -> C.D' ('updated boot loader -> C.D' for a reader found in its\n"
            "boot loader), 'current', 'skipped: <why>', 'would update' or 'failed: <why>', where why\n"
            "is 'not answering: ...', 'refused block N (...)', 'mismatch: ...' (the boot loader refused\n"
            "the image) or 'interrupted; the reader stays in its boot loader'. A reader whose transfer\n"
            "was cut short stays in its boot loader; the next upgrade completes it. Exit status 0\n"
            "only when every reader ended updated, current, skipped by --only-model or would update.\n")
                .arg(KvBootMaxImageSize) +
            QLatin1String(KvCliSiteJsonHelp) + QLatin1String("\n") + QLatin1String(KvCliSiteHelp),
        options,
        1,
        Upgrade};
    command.inputs = KvCliFirstPositional;
    return command;
}
