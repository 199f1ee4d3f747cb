// apply and restore: a configuration written to every reader of a site, or each reader's own
// backup written back to it.
#include "KvCliCommands.h"
#include "KvCliConfigFile.h"
#include "KvCliSite.h"
#include "KvConfFileIo.h"

#include <QFileInfo>

namespace {

// Every check that needs no reader comes first: the edits file, --only-model, the --dry-run and
// --backup pair, and the site lines. Only then is the backup folder made and each reader visited.
int Apply(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString fileName = parsed.Positionals().front();
    TKvCliEdits edits;
    QString error;
    // FILE is read and parsed before any target is touched, so a bad file ends with usage status
    // and no reader contacted.
    if (!KvCliReadEdits(fileName, edits, error, QStringLiteral("no reader was contacted")))
        return ctx.Fail(KvCliUsage, error);
    // -1 stands for no filter: the test in the visit lets every model through while it is
    // negative.
    int onlyModel = -1;
    if (parsed.Has("--only-model")) {
        bool ok = false;
        onlyModel = parsed.Value("--only-model").toInt(&ok);
        // toInt fails on text such as '12x', and the range keeps the code to one byte: '300'
        // parses but is refused.
        if (!ok || onlyModel < 0 || onlyModel > 255)
            return ctx.Fail(KvCliUsage, QStringLiteral("--only-model takes a model code, 0-255"));
    }
    const bool dryRun = parsed.Has("--dry-run");
    // By default the members that identify a reader are kept as each reader holds them;
    // --write-identity turns that off.
    const bool keepIdentity = !parsed.Has("--write-identity");
    const QString backupDir = parsed.Value("--backup");
    // This pair is refused before the site lines are read and before the folder is made, so a
    // refused call leaves nothing on disk.
    if (dryRun && !backupDir.isEmpty())
        return ctx.Fail(KvCliUsage, QStringLiteral("--backup goes without --dry-run"));
    std::vector<TKvCliSiteLine> lines;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);
    // The folder is made once the site lines are known to be good, before any reader is contacted.
    if (!backupDir.isEmpty() && !KvEnsureFolder(backupDir))
        return ctx.Fail(KvCliUsage, QStringLiteral("cannot make the folder %1").arg(backupDir));

    const auto readers = KvCliSiteVisit(
        lines, ctx,
        [&](TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext& own) {
            // The model comes from the configuration the visit read. A missing modelCode reads as
            // 0, so with --only-model 0 such a reader is kept.
            const int model = reader.config.value("identity").toObject().value("modelCode").toInt();
            // A skipped reader gets no write: outcome holds the printed text and reason holds the
            // model alone.
            if (onlyModel >= 0 && model != onlyModel) {
                reader.outcome = QStringLiteral("skipped: model %1").arg(model);
                reader.reason = QStringLiteral("model %1").arg(model);
                return;
            }
            // KvCliSiteWrite is given the backup, dry-run and identity choices; own is the context
            // that receives this reader's messages.
            KvCliSiteWrite(reader, config, own, edits, backupDir, dryRun, keepIdentity);
        },
        // Backups go by serial number: two readers that share one are found before either is written.
        !backupDir.isEmpty());
    // With --json the command name becomes the document's name; an empty name prints plain lines
    // instead.
    return KvCliSitePrint(readers, ctx, parsed.Has("--json") ? QStringLiteral("apply") : QString());
}

// Unlike backup, restore needs the folder to exist already; nothing is made here.
int Restore(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString dir = parsed.Positionals().front();
    if (!QFileInfo(dir).isDir())
        return ctx.Fail(KvCliUsage, QStringLiteral("%1 is not a folder").arg(dir));
    std::vector<TKvCliSiteLine> lines;
    QString error;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);

    const auto readers = KvCliSiteVisit(
        lines, ctx,
        [&dir](TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext& own) {
            // The file is looked for under the same serial-number name that backup saves it under.
            const QString path = KvCliSiteBackupPath(dir, reader.serial);
            QJsonObject backup;
            QString why;
            TKvCliEdits edits;
            // The checks run in order, and the first that fails sets why. They are: a shared
            // serial number, a missing file, an unreadable file (KvCliReadConfigFile sets why
            // itself), and the two checks below.
            if (!reader.sameSerial.isEmpty()) {
                why = KvCliSiteSameSerialText(reader) +
                      QStringLiteral(": which backup is whose cannot be told");
            } else if (!QFileInfo::exists(path)) {
                why = QStringLiteral("no backup %1").arg(path);
            } else if (KvCliReadConfigFile(path, backup, why)) {
                // A file named for this reader but holding another serial number is refused.
                // Otherwise foundAt, which backup adds, is removed before the rest is parsed as
                // edits, and a parse error is prefixed with the path.
                if (backup.value("identity").toObject().value("serialNumber").toString() != reader.serial)
                    why = QStringLiteral("%1 holds another reader's configuration").arg(path);
                else if (backup.remove(QStringLiteral("foundAt")), !edits.Parse(backup, why))
                    why = path + QStringLiteral(": ") + why;
            }
            // Any reason means nothing is written: the reader is marked failed, and the reason
            // goes to the error stream with the program's prefix.
            if (!why.isEmpty()) {
                reader.status = KvCliFailed;
                reader.outcome = QStringLiteral("not restored");
                own.err << "kvcfg: " << why << Qt::endl;
                return;
            }
            // Each reader its own file: what identifies it is restored too.
            KvCliSiteWrite(reader, config, own, edits, QString(), false, false);
        },
        true);
    return KvCliSitePrint(readers, ctx, parsed.Has("--json") ? QStringLiteral("restore") : QString());
}

// Shared by apply and restore as the tail of their help text.
const char* const ResultHelp =
    "Prints a line per reader: TARGET, serial number and outcome, separated by tabs. The outcome is\n"
    "'written', 'unchanged' (it holds them already: no write sent), 'refused: <why>' (nothing written),\n"
    "'not answering: <why>' or 'failed: <why>'. A failure on one reader stops no other, and a\n"
    "reader is never left half-written: its blocks take effect only with the final commit, which\n"
    "is read back when unconfirmed; a commit the reader refuses is 'refused' whatever reading it\n"
    "back shows. Exit status 0 only when every reader ended written, unchanged or skipped.\n";

} // namespace

// apply takes one positional, FILE, besides the site options and four options of its own; of those
// four, only --only-model and --backup take a value.
TKvCliCommand KvCliApplyCommand() {
    auto options = KvCliSiteJsonOptions();
    options.push_back({"--only-model", "CODE"});
    options.push_back({"--dry-run"});
    options.push_back({"--backup", "DIR"});
    options.push_back({"--write-identity"});
    TKvCliCommand command{
        "apply",
        "write settings from a JSON file to every reader of a site",
        QString::fromLatin1(
            "usage: kvcfg apply FILE TARGETS [--only-model CODE] [--dry-run] [--backup DIR] "
            "[--write-identity] [--json]\n"
            "Writes the members of FILE (as 'kvcfg write' takes it: the JSON of 'kvcfg read' or any\n"
            "part of its 'settings' and 'profiles') to every reader that answers. FILE is checked\n"
            "before any reader is contacted.\n"
            "The members that identify a reader, settings.Addr (its bus address) and\n"
            "settings.SOAADorId (its door), are not written: one value written to every reader would\n"
            "put a whole line on one address. Each reader keeps its own, and its line tells a value\n"
            "of FILE it kept ('written; settings.Addr kept at 1, not 0'), in a dry run too. 'kvcfg\n"
            "write' sets them on one reader, 'kvcfg restore' restores each reader's own.\n"
            "  --only-model CODE   only readers of this model code; the others are 'skipped'\n"
            "  --dry-run           write nothing; show for each reader the members that would\n"
            "                      change ('would write settings.X: old -> new, ...')\n"
            "  --backup DIR        save each reader's configuration to DIR/<serial number>.json,\n"
            "                      as 'kvcfg backup' does, before writing it; a reader whose\n"
            "                      backup fails is 'not written', as are readers that report\n"
            "                      one serial number (one file cannot hold both); with it every\n"
            "                      reader is read before any is written\n"
            "  --write-identity    write the members that identify a reader as well, the same value\n"
            "                      to every reader (for readers each alone on its line, as on USB)\n") +
            QLatin1String(ResultHelp) + QLatin1String(KvCliSiteJsonHelp) + QLatin1String("\n") +
            QLatin1String(KvCliSiteHelp),
        options,
        1,
        Apply};
    command.inputs = KvCliFirstPositional;
    return command;
}

// restore adds no options to the site ones; its one positional is DIR.
TKvCliCommand KvCliRestoreCommand() {
    TKvCliCommand command{
        "restore",
        "write each reader of a site its own backup back",
        QString::fromLatin1(
            "usage: kvcfg restore DIR TARGETS [--json]\n"
            "Writes to every reader that answers the configuration saved in DIR/<serial number>.json\n"
            "by 'kvcfg backup'; a reader without its file there is 'not restored', and so are two\n"
            "readers that report one serial number (which backup is whose cannot be told). Every\n"
            "reader is read before any is written.\n") +
            QLatin1String(ResultHelp) + QLatin1String(KvCliSiteJsonHelp) + QLatin1String("\n") +
            QLatin1String(KvCliSiteHelp),
        KvCliSiteJsonOptions(),
        1,
        Restore};
    command.inputs = KvCliFirstPositional;
    return command;
}
