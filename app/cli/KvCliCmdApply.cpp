// apply and restore: a configuration written to every reader of a site, or each reader's own
// backup written back to it.
#include "KvCliCommands.h"
#include "KvCliConfigFile.h"
#include "KvCliSite.h"
#include "KvConfFileIo.h"

#include <QFileInfo>

namespace {

int Apply(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString fileName = parsed.Positionals().front();
    TKvCliEdits edits;
    QString error;
    if (!KvCliReadEdits(fileName, edits, error, QStringLiteral("no reader was contacted")))
        return ctx.Fail(KvCliUsage, error);
    int onlyModel = -1;
    if (parsed.Has("--only-model")) {
        bool ok = false;
        onlyModel = parsed.Value("--only-model").toInt(&ok);
        if (!ok || onlyModel < 0 || onlyModel > 255)
            return ctx.Fail(KvCliUsage, QStringLiteral("--only-model takes a model code, 0-255"));
    }
    const bool dryRun = parsed.Has("--dry-run");
    const QString backupDir = parsed.Value("--backup");
    if (dryRun && !backupDir.isEmpty())
        return ctx.Fail(KvCliUsage, QStringLiteral("--backup goes without --dry-run"));
    std::vector<TKvCliSiteLine> lines;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);
    if (!backupDir.isEmpty() && !KvEnsureFolder(backupDir))
        return ctx.Fail(KvCliUsage, QStringLiteral("cannot make the folder %1").arg(backupDir));

    const auto readers = KvCliSiteVisit(
        lines, ctx, [&](TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext& own) {
            const int model = reader.config.value("identity").toObject().value("modelCode").toInt();
            if (onlyModel >= 0 && model != onlyModel) {
                reader.outcome = QStringLiteral("skipped: model %1").arg(model);
                return;
            }
            KvCliSiteWrite(reader, config, own, edits, backupDir, dryRun);
        });
    return KvCliSitePrint(readers, ctx);
}

int Restore(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString dir = parsed.Positionals().front();
    if (!QFileInfo(dir).isDir())
        return ctx.Fail(KvCliUsage, QStringLiteral("%1 is not a folder").arg(dir));
    std::vector<TKvCliSiteLine> lines;
    QString error;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);

    const auto readers = KvCliSiteVisit(
        lines, ctx, [&dir](TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext& own) {
            const QString path = KvCliSiteBackupPath(dir, reader.serial);
            QJsonObject backup;
            QString why;
            TKvCliEdits edits;
            if (!QFileInfo::exists(path)) {
                why = QStringLiteral("no backup %1").arg(path);
            } else if (KvCliReadConfigFile(path, backup, why)) {
                if (backup.value("identity").toObject().value("serialNumber").toString() != reader.serial)
                    why = QStringLiteral("%1 holds another reader's configuration").arg(path);
                else if (backup.remove(QStringLiteral("foundAt")), !edits.Parse(backup, why))
                    why = path + QStringLiteral(": ") + why;
            }
            if (!why.isEmpty()) {
                reader.status = KvCliFailed;
                reader.outcome = QStringLiteral("not restored");
                own.err << "kvcfg: " << why << Qt::endl;
                return;
            }
            KvCliSiteWrite(reader, config, own, edits, QString(), false);
        });
    return KvCliSitePrint(readers, ctx);
}

const char* const ResultHelp =
    "Prints a line per reader: TARGET, serial number and outcome, separated by tabs. The outcome is\n"
    "'written', 'unchanged' (it holds them already: no write sent), 'refused: <why>' (nothing written),\n"
    "'not answering: <why>' or 'failed: <why>'. A failure on one reader stops no other, and a\n"
    "reader is never left half-written: its blocks take effect only with the final commit, which\n"
    "is read back when unconfirmed. Exit status 0 only when every reader ended written, unchanged or\n"
    "skipped.\n\n";

} // namespace

TKvCliCommand KvCliApplyCommand() {
    auto options = KvCliSiteOptions();
    options.push_back({"--only-model", "CODE"});
    options.push_back({"--dry-run"});
    options.push_back({"--backup", "DIR"});
    return {"apply",
            "write settings from a JSON file to every reader of a site",
            QString::fromLatin1(
                "usage: kvcfg apply FILE TARGETS [--only-model CODE] [--dry-run] [--backup DIR]\n"
                "Writes the members of FILE (as 'kvcfg write' takes it: the JSON of 'kvcfg read' or any\n"
                "part of its 'settings' and 'profiles') to every reader that answers. FILE is checked\n"
                "before any reader is contacted.\n"
                "  --only-model CODE   only readers of this model code; the others are 'skipped'\n"
                "  --dry-run           write nothing; show for each reader the members that would\n"
                "                      change ('would write settings.X: old -> new, ...')\n"
                "  --backup DIR        save each reader's configuration to DIR/<serial number>.json,\n"
                "                      as 'kvcfg backup' does, before writing it; a reader whose\n"
                "                      backup fails is 'not written'\n") +
                QLatin1String(ResultHelp) + QLatin1String(KvCliSiteHelp),
            options,
            1,
            Apply};
}

TKvCliCommand KvCliRestoreCommand() {
    return {"restore",
            "write each reader of a site its own backup back",
            QString::fromLatin1(
                "usage: kvcfg restore DIR TARGETS\n"
                "Writes to every reader that answers the configuration saved in DIR/<serial number>.json\n"
                "by 'kvcfg backup'; a reader without its file there is 'not restored'.\n") +
                QLatin1String(ResultHelp) + QLatin1String(KvCliSiteHelp),
            KvCliSiteOptions(),
            1,
            Restore};
}
