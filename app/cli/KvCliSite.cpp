#include "KvCliSite.h"

#include "KvCliCommitOutcome.h"
#include "KvCliConfigFile.h"
#include "KvCliConnect.h"
#include "KvConfFileIo.h"

#include "KvBootProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace {

constexpr int BusAddresses = 4;
constexpr int WorkerPollMs = 10;
const QLatin1String Warning("kvcfg: warning: ");
const QLatin1String Prefix("kvcfg: ");

// A target parsed by the same rules as a single-reader command's.
bool TargetOf(const QStringList& words, const TKvCliContext& ctx, TKvCliTarget& target, QString& error) {
    TKvCliArgs args;
    return args.Parse(words, KvCliTargetOptions(), 0, error) && KvCliParseTarget(args, ctx, target, error);
}

// "PORT" or "PORT@A,B": the port and the addresses named (none: every address is probed).
bool SplitPort(const QString& value, QString& port, std::vector<int>& addresses, QString& error) {
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    port = at < 0 ? value : value.left(at);
    addresses.clear();
    if (at < 0)
        return true;
    for (const QString& item : value.mid(at + 1).split(QLatin1Char(','))) {
        bool ok = false;
        const int address = item.toInt(&ok);
        if (!ok || address < 0 || address >= BusAddresses ||
            std::find(addresses.begin(), addresses.end(), address) != addresses.end()) {
            error = QStringLiteral("--com %1: the addresses after '@' must be 0-3, each once").arg(value);
            return false;
        }
        addresses.push_back(address);
    }
    return true;
}

// The entries the link lists for a connection kind: "serial=path" (USB), "name=path" (COM).
QStringList Attached(const TKvCliContext& ctx, TConType kind) {
    TKvReaderConfig config(ctx.configFolder);
    config.SetConType(kind);
    config.EnumurateDev();
    return config.DeviceSerialList();
}

QString Left(const QString& entry) {
    return entry.left(entry.indexOf(QLatin1Char('=')));
}

QString Right(const QString& entry) {
    return entry.mid(entry.indexOf(QLatin1Char('=')) + 1);
}

bool SameBlocks(const TKvCliReaderBlocks& a, const TKvCliReaderBlocks& b) {
    return std::memcmp(&a.settings, &b.settings, sizeof a.settings) == 0 &&
           std::memcmp(&a.profiles, &b.profiles, sizeof a.profiles) == 0;
}

// How a failed exchange is told on a reader's line.
QString FailureWord(TKvLinkErrorKind kind) {
    switch (kind) {
    case TKvLinkErrorKind::CannotOpen:
    case TKvLinkErrorKind::NoAnswer:
    case TKvLinkErrorKind::PortFailed:
    case TKvLinkErrorKind::Terminal:
        return QStringLiteral("not answering");
    case TKvLinkErrorKind::Refused:
        return QStringLiteral("refused");
    case TKvLinkErrorKind::BadAnswer:
    case TKvLinkErrorKind::None:
        break;
    }
    return QStringLiteral("failed");
}

// A reader that refused to be read (or, named, said nothing) may be running its boot loader after
// an update that did not finish: the boot loader answers a resume request, the application
// refuses it. Asked only then, so that a site of working readers hears nothing more.
bool RunsBootLoader(TKvReaderConfig& config, const TKvCliTarget& target, TKvLinkErrorKind kind, bool named) {
    if (target.kind == TKvCliTarget::Kind::Face)
        return false;
    if (kind != TKvLinkErrorKind::Refused && kind != TKvLinkErrorKind::BadAnswer &&
        !(named && kind == TKvLinkErrorKind::NoAnswer))
        return false;
    THidBlock answer{};
    return config.RdrTransceive(KvBootCmd::Resume, {}, answer) >= 0;
}

// One reader from its read to the end of its visit, with the context its output goes to.
struct TPending {
    TKvCliSiteReader reader;
    QString printed;
    QString failed;
    QTextStream o{&printed};
    QTextStream e{&failed};
    TKvCliContext own{o, e};
    std::unique_ptr<TKvReaderConfig> config;
    bool absent = false;   // silent on a probed line: no reader there
    bool lineDown = false; // its port cannot be opened
};
using TPendingList = std::vector<std::unique_ptr<TPending>>;

std::unique_ptr<TPending> ReadTarget(const TKvCliSiteLine& line, const TKvCliTarget& target,
                                     const TKvCliContext& ctx) {
    auto p = std::make_unique<TPending>();
    TKvCliSiteReader& reader = p->reader;
    TKvCliContext& own = p->own;
    reader.target = target;
    own.TakeHooksFrom(ctx);
    try {
        int status = KvCliOk;
        auto config = KvCliConnect(target, own, status);
        if (!config) {
            reader.status = status;
            reader.outcome = QStringLiteral("not answering");
        } else if (!KvCliReadReader(*config)) {
            const TKvLinkError failure = config->LastLinkError();
            const TKvLinkErrorKind kind = failure.Kind;
            reader.status = KvCliFailed;
            if (RunsBootLoader(*config, target, kind, line.named)) {
                reader.inBoot = true;
                reader.outcome = QStringLiteral("in boot loader");
                own.err << Prefix
                        << "it runs its boot loader, not its firmware: an update did not finish "
                           "('kvcfg upgrade' completes it)"
                        << Qt::endl;
            } else {
                p->absent = !line.named && kind == TKvLinkErrorKind::NoAnswer;
                p->lineDown = kind == TKvLinkErrorKind::CannotOpen;
                own.err << Prefix << "reading the configuration failed: "
                        << KvLinkFailureReason(failure, KvCliDescribe(target)) << Qt::endl;
                reader.outcome = FailureWord(kind);
            }
        } else {
            reader.read = true;
            reader.serial = config->SerNumber();
            reader.config = KvCliConfigJson(*config);
            p->config = std::move(config);
        }
    } catch (const std::exception& failure) {
        reader.status = KvCliFailed;
        reader.outcome = QStringLiteral("failed");
        own.err << Prefix << failure.what() << Qt::endl;
    }
    return p;
}

void VisitRead(TPending& p, const TKvCliSiteVisit& visit) {
    if (!p.reader.read)
        return;
    try {
        visit(p.reader, *p.config, p.own);
    } catch (const std::exception& failure) {
        p.reader.status = KvCliFailed;
        p.reader.outcome = QStringLiteral("failed");
        p.own.err << Prefix << failure.what() << Qt::endl;
    }
}

// The reader's line of output, made from what its read and visit printed.
void Finish(TPending& p, std::vector<TKvCliSiteReader>& readers) {
    p.o.flush();
    p.e.flush();
    if (p.absent)
        return;
    TKvCliSiteReader& reader = p.reader;
    QStringList reasons;
    for (const QString& text : p.failed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (text.startsWith(Warning))
            reader.warnings << text.mid(Prefix.size());
        else
            reasons << (text.startsWith(Prefix) ? text.mid(Prefix.size()) : text);
    }
    if (reader.status != KvCliOk && !reasons.isEmpty()) {
        reader.reason = reasons.join(QStringLiteral("; "));
        reader.outcome += QStringLiteral(": ") + reader.reason;
    }
    readers.push_back(std::move(reader));
}

// Holds every line's worker between reading its readers and visiting them, until all have read:
// the last to arrive tells each reader the others of the run that report its serial number.
class TSerialGate {
public:
    explicit TSerialGate(std::size_t lines) : FLeft(lines) {}

    void Arrive(TPendingList& line) {
        std::unique_lock lock(FMutex);
        FLines.push_back(&line);
        if (--FLeft == 0) {
            TellSameSerials();
            FOpen.notify_all();
            return;
        }
        FOpen.wait(lock, [this] { return FLeft == 0; });
    }

private:
    void TellSameSerials() {
        std::vector<TKvCliSiteReader*> read;
        for (TPendingList* line : FLines)
            for (auto& p : *line)
                if (p->reader.read)
                    read.push_back(&p->reader);
        for (TKvCliSiteReader* a : read)
            for (TKvCliSiteReader* b : read)
                if (a != b && a->serial == b->serial)
                    a->sameSerial << KvCliSiteTargetText(b->target);
    }

    std::mutex FMutex;
    std::condition_variable FOpen;
    std::size_t FLeft;
    std::vector<TPendingList*> FLines;
};

// The readers of one line, in order; runs on the line's worker. With a gate, every reader of the
// line is read before any is visited.
void VisitLine(const TKvCliSiteLine& line, const TKvCliContext& ctx, const TKvCliSiteVisit& visit,
               TSerialGate* gate, std::vector<TKvCliSiteReader>& readers) {
    TPendingList pending;
    for (const TKvCliTarget& target : line.targets) {
        if (ctx.Interrupted())
            break;
        auto p = ReadTarget(line, target, ctx);
        const bool lineDown = p->lineDown;
        if (gate) {
            pending.push_back(std::move(p));
        } else {
            VisitRead(*p, visit);
            Finish(*p, readers);
        }
        // A port that cannot be opened has no other reader to offer.
        if (lineDown)
            break;
    }
    if (!gate)
        return;
    gate->Arrive(pending);
    for (auto& p : pending) {
        if (ctx.Interrupted())
            return;
        VisitRead(*p, visit);
        Finish(*p, readers);
    }
}

} // namespace

std::vector<TKvCliOption> KvCliSiteOptions() {
    return {{"--usb"},
            {"--com", "PORT[@A,B]", true},
            {"--all-com"},
            {"--face", "HOST[:PORT]", true},
            {"--pass", "PASSWORD"}};
}

std::vector<TKvCliOption> KvCliSiteJsonOptions() {
    auto options = KvCliSiteOptions();
    options.push_back({"--json"});
    return options;
}

const char* const KvCliSiteHelp =
    "Targets (any of them, at least one):\n"
    "  --usb                 every attached USB reader\n"
    "  --com PORT[@A,B]      an RS-485 line: its readers at bus addresses 0-3, or only at the\n"
    "                        addresses named (a named address that does not answer is reported);\n"
    "                        repeatable, one line each\n"
    "  --all-com             every serial port of the system, as --com PORT\n"
    "  --face HOST[:PORT]    a face terminal and its reader (repeatable); --pass PASSWORD or the\n"
    "                        environment variable KVCFG_FACE_PASS gives the password of them all\n"
    "Lines are worked on at the same time, the readers of one line one after another; readers are\n"
    "listed USB first (by serial number), then by line in the order given, then face terminals.\n"
    "Each reader's TARGET is what to pass to the single-reader commands (read, write, ...).\n";

bool KvCliSiteLines(const TKvCliArgs& args, const TKvCliContext& ctx, std::vector<TKvCliSiteLine>& lines,
                    QString& error) {
    lines.clear();
    if (!args.Has("--usb") && !args.Has("--com") && !args.Has("--all-com") && !args.Has("--face")) {
        error = QStringLiteral("no targets: give --usb, --com, --all-com or --face");
        return false;
    }
    if (args.Has("--pass") && !args.Has("--face")) {
        error = QStringLiteral("--pass goes with --face");
        return false;
    }
    if (args.Has("--usb")) {
        QStringList serials;
        for (const QString& entry : Attached(ctx, TConType::CtUsb))
            serials << Left(entry);
        serials.sort();
        for (const QString& serial : serials) {
            TKvCliSiteLine line{{{}}, true};
            if (!TargetOf({"--usb", serial}, ctx, line.targets.front(), error))
                return false;
            lines.push_back(std::move(line));
        }
    }
    QStringList ports = args.Values("--com");
    if (args.Has("--all-com")) {
        QStringList found;
        for (const QString& entry : Attached(ctx, TConType::CtCom))
            found << Right(entry);
        found.sort();
        for (const QString& path : found)
            if (!ports.contains(path) && std::none_of(ports.begin(), ports.end(), [&](const QString& p) {
                    return p.startsWith(path + QLatin1Char('@'));
                }))
                ports << path;
    }
    QStringList seen;
    for (const QString& value : ports) {
        QString port;
        std::vector<int> addresses;
        if (!SplitPort(value, port, addresses, error))
            return false;
        if (seen.contains(port)) {
            error = QStringLiteral("the line %1 is named twice").arg(port);
            return false;
        }
        seen << port;
        TKvCliSiteLine line;
        line.named = !addresses.empty();
        if (addresses.empty())
            for (int address = 0; address < BusAddresses; ++address)
                addresses.push_back(address);
        for (const int address : addresses) {
            TKvCliTarget target;
            if (!TargetOf({"--com", port, "--addr", QString::number(address)}, ctx, target, error))
                return false;
            line.targets.push_back(target);
        }
        lines.push_back(std::move(line));
    }
    for (const QString& host : args.Values("--face")) {
        QStringList words{"--face", host};
        if (args.Has("--pass"))
            words << "--pass" << args.Value("--pass");
        TKvCliSiteLine line{{{}}, true};
        if (!TargetOf(words, ctx, line.targets.front(), error))
            return false;
        lines.push_back(std::move(line));
    }
    return true;
}

QString KvCliSiteTargetText(const TKvCliTarget& target) {
    switch (target.kind) {
    case TKvCliTarget::Kind::Usb:
        return QStringLiteral("--usb ") + target.address;
    case TKvCliTarget::Kind::Com:
        return QStringLiteral("--com %1 --addr %2").arg(target.address).arg(target.comAddr);
    case TKvCliTarget::Kind::Face:
        return QStringLiteral("--face ") + target.address;
    }
    return {};
}

QString KvCliSiteSameSerialText(const TKvCliSiteReader& reader) {
    return QStringLiteral("%1 %2 also %3 serial number %4")
        .arg(reader.sameSerial.size() == 1 ? QStringLiteral("the reader at")
                                           : QStringLiteral("the readers at"),
             reader.sameSerial.join(QStringLiteral(" and ")),
             reader.sameSerial.size() == 1 ? QStringLiteral("reports") : QStringLiteral("report"),
             reader.serial);
}

std::vector<TKvCliSiteReader> KvCliSiteVisit(const std::vector<TKvCliSiteLine>& lines, TKvCliContext& ctx,
                                             const TKvCliSiteVisit& visit, bool serialsFirst) {
    std::vector<std::vector<TKvCliSiteReader>> perLine(lines.size());
    TSerialGate gate(lines.size());
    // QThreads: the link's device watcher needs a Qt thread to live on.
    std::vector<std::unique_ptr<QThread>> workers;
    workers.reserve(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        workers.emplace_back(QThread::create(
            [&, n] { VisitLine(lines[n], ctx, visit, serialsFirst ? &gate : nullptr, perLine[n]); }));
        workers.back()->start();
    }
    // The calling thread keeps serving its events meanwhile: a peer living on it (a simulated
    // face terminal in the same process) must not wait for the workers that wait for it.
    for (auto& worker : workers)
        while (!worker->wait(QDeadlineTimer(WorkerPollMs)))
            QCoreApplication::processEvents();
    std::vector<TKvCliSiteReader> readers;
    for (auto& line : perLine)
        for (auto& reader : line)
            readers.push_back(std::move(reader));
    return readers;
}

int KvCliSitePrint(const std::vector<TKvCliSiteReader>& readers, TKvCliContext& ctx,
                   const QString& jsonCommand) {
    QStringList warnings;
    // Cut short by a signal, an empty site says nothing of what is there.
    const bool none = readers.empty() && !ctx.Interrupted();
    int status = none ? KvCliFailed : KvCliOk;
    for (const TKvCliSiteReader& r : readers) {
        if (jsonCommand.isEmpty())
            ctx.out << KvCliSiteTargetText(r.target) << '\t'
                    << (r.serial.isEmpty() ? QStringLiteral("-") : r.serial) << '\t' << r.outcome << '\n';
        for (const QString& w : r.warnings)
            if (!warnings.contains(w))
                warnings << w;
        if (r.status != KvCliOk)
            status = KvCliFailed;
    }
    if (!jsonCommand.isEmpty())
        ctx.out << QJsonDocument(KvCliSiteJson(jsonCommand, readers, status)).toJson(QJsonDocument::Indented);
    ctx.out.flush();
    // Files and restores go by serial number: readers that share one are told apart only here.
    QMap<QString, QStringList> bySerial;
    for (const TKvCliSiteReader& r : readers)
        if (r.read)
            bySerial[r.serial] << KvCliSiteTargetText(r.target);
    for (auto it = bySerial.cbegin(); it != bySerial.cend(); ++it)
        if (it->size() > 1)
            warnings << QStringLiteral("warning: the readers at %1 report one serial number, %2")
                            .arg(it->join(QStringLiteral(" and ")), it.key());
    for (const QString& w : warnings)
        ctx.err << Prefix << w << '\n';
    if (none)
        ctx.err << "kvcfg: no reader answered\n";
    ctx.err.flush();
    return status;
}

const char* const KvCliSiteJsonHelp =
    "  --json              print one JSON document instead of the lines (its shape: README,\n"
    "                      'Machine-readable outcomes', and the manual page)\n";

QString KvCliSiteOutcomeWord(const QString& outcome) {
    // Every word an outcome of the site commands starts with; it ends there or at ':', ';' or ' '.
    static const char* const words[] = {
        "in boot loader", "not answering", "not restored", "not written", "would update", "would write",
        "not saved",      "unchanged",     "different",    "refused",     "skipped",      "updated",
        "written",        "current",       "failed",       "equal",       "found",        "saved"};
    for (const char* word : words) {
        const QLatin1String w(word);
        if (outcome == w || (outcome.startsWith(w) && QStringLiteral(":; ").contains(outcome.at(w.size()))))
            return w;
    }
    return outcome;
}

QJsonObject KvCliSiteReaderJson(const TKvCliSiteReader& r) {
    const QJsonObject identity = r.config.value("identity").toObject();
    const auto orNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue() : v; };
    const bool com = r.target.kind == TKvCliTarget::Kind::Com;
    static const char* const vias[] = {"usb", "com", "face"};
    // What follows the outcome's own words on a success is what each reader kept of a file.
    QStringList notes;
    if (r.status == KvCliOk)
        notes = r.outcome.split(QStringLiteral("; ")).mid(1);
    QJsonObject o{
        {"target", KvCliSiteTargetText(r.target)},
        {"via", QLatin1String(vias[static_cast<int>(r.target.kind)])},
        {"line", r.target.address},
        {"address", com ? QJsonValue(static_cast<int>(r.target.comAddr)) : QJsonValue()},
        {"serialNumber", r.serial.isEmpty() ? QJsonValue() : QJsonValue(r.serial)},
        {"modelCode", orNull(identity.value("modelCode"))},
        {"modelName", orNull(identity.value("modelName"))},
        {"firmware", orNull(identity.value("firmware"))},
        {"outcome", KvCliSiteOutcomeWord(r.outcome)},
        {"ok", r.status == KvCliOk},
        {"reason", r.reason.isEmpty() ? QJsonValue() : QJsonValue(r.reason)},
        {"changes", r.changes},
        {"notes", QJsonArray::fromStringList(notes)},
    };
    for (auto it = r.extra.begin(); it != r.extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QJsonObject KvCliSiteJson(const QString& command, const std::vector<TKvCliSiteReader>& readers, int status) {
    QJsonArray entries;
    QJsonObject outcomes;
    int failed = 0;
    for (const TKvCliSiteReader& r : readers) {
        const QJsonObject entry = KvCliSiteReaderJson(r);
        const QString word = entry.value("outcome").toString();
        outcomes.insert(word, outcomes.value(word).toInt() + 1);
        failed += r.status != KvCliOk;
        entries.append(entry);
    }
    return {
        {"command", command},
        {"status", status},
        {"ok", status == KvCliOk},
        {"summary", QJsonObject{{"readers", static_cast<int>(readers.size())},
                                {"failed", failed},
                                {"outcomes", outcomes}}},
        {"readers", entries},
    };
}

QString KvCliSiteBackupPath(const QString& dir, const QString& serial) {
    return QDir(dir).filePath(serial + QStringLiteral(".json"));
}

bool KvCliSiteSaveBackup(const QString& dir, const QString& serial, const QJsonObject& document,
                         QString& error) {
    const QString path = KvCliSiteBackupPath(dir, serial);
    // Judged by the name itself: a link planted there is kept, never read or written through.
    const QFileInfo held(path);
    if (held.isSymLink() || (held.exists() && !held.isFile())) {
        error = QStringLiteral("%1 %2; it was kept")
                    .arg(path, held.isSymLink() ? QStringLiteral("is a symbolic link, not a backup")
                                                : QStringLiteral("is not a regular file"));
        return false;
    }
    if (held.exists()) {
        QJsonObject config;
        QString why;
        if (!KvCliReadConfigFile(path, config, why) ||
            config.value("identity").toObject().value("serialNumber").toString() != serial) {
            error = QStringLiteral("%1 holds another reader's configuration; it was kept").arg(path);
            return false;
        }
    }
    // A new private file renamed over the name: whatever appears there meanwhile is replaced,
    // never written through.
    if (!KvWriteFileAtomically(path, QJsonDocument(document).toJson(QJsonDocument::Indented))) {
        error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

void KvCliSiteWrite(TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext& own,
                    const TKvCliEdits& edits, const QString& backupDir, bool dryRun, bool keepIdentity) {
    const TKvCliReaderBlocks before = KvCliBlocksOf(config);
    QString error;
    QStringList kept;
    if (!edits.ApplyTo(config, error, keepIdentity ? &kept : nullptr)) {
        reader.status = KvCliFailed;
        reader.outcome = QStringLiteral("refused");
        own.err << Prefix << error << "; nothing was written" << Qt::endl;
        return;
    }
    // Said on the reader's own line: each reader keeps its own value.
    const QString notes = kept.isEmpty() ? QString() : QStringLiteral("; ") + kept.join(QStringLiteral("; "));
    if (SameBlocks(KvCliBlocksOf(config), before)) {
        reader.outcome = QStringLiteral("unchanged") + notes;
        return;
    }
    QJsonObject held = reader.config;
    held.remove(QStringLiteral("identity"));
    QStringList changes;
    const auto orNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue() : v; };
    for (const TKvCliDifference& d : KvCliDifferences(held, KvCliSettingsJson(config))) {
        changes << QStringLiteral("%1: %2 -> %3").arg(d.member, KvCliShowValue(d.a), KvCliShowValue(d.b));
        reader.changes.insert(d.member, QJsonArray{orNull(d.a), orNull(d.b)});
    }
    if (dryRun) {
        reader.outcome = QStringLiteral("would write ") + changes.join(QStringLiteral(", ")) + notes;
        return;
    }
    if (!backupDir.isEmpty() && !reader.sameSerial.isEmpty()) {
        reader.status = KvCliFailed;
        reader.outcome = QStringLiteral("not written");
        own.err << Prefix << "no backup: " << KvCliSiteSameSerialText(reader) << ": one file cannot hold both"
                << Qt::endl;
        return;
    }
    if (!backupDir.isEmpty()) {
        QJsonObject document = reader.config;
        document.insert(QStringLiteral("foundAt"), KvCliSiteTargetText(reader.target));
        if (!KvCliSiteSaveBackup(backupDir, reader.serial, document, error)) {
            reader.status = KvCliFailed;
            reader.outcome = QStringLiteral("not written");
            own.err << Prefix << "no backup: " << error << Qt::endl;
            return;
        }
    }
    TKvLinkErrorKind failure = TKvLinkErrorKind::None;
    reader.status =
        KvCliWriteAndSettle(config, before, reader.target, own, "writing the configuration", &failure);
    reader.outcome = reader.status == KvCliOk ? QStringLiteral("written") + notes : FailureWord(failure);
    // A write that did not take changed nothing.
    if (reader.status != KvCliOk)
        reader.changes = {};
}
