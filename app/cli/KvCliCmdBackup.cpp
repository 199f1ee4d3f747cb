// backup: every reader of a site saved to a file of its own, named by its serial number.
#include "KvCliCommands.h"
#include "KvCliSite.h"
#include "KvConfFileIo.h"

#include <QJsonValue>

#include <algorithm>

namespace {

// The folder is made before any reader is contacted, and every reader is read before any file is
// written. A reader that cannot be saved is marked failed without stopping the others.
int Backup(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString dir = parsed.Positionals().front();
    std::vector<TKvCliSiteLine> lines;
    QString error;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);
    if (!KvEnsureFolder(dir))
        return ctx.Fail(KvCliUsage, QStringLiteral("cannot make the folder %1").arg(dir));

    auto readers = KvCliSiteVisit(
        lines, ctx,
        [&dir](TKvCliSiteReader& reader, TKvReaderConfig&, TKvCliContext& own) {
            // The saved document is the reader's configuration plus foundAt, the target it
            // answered at; restore and diff remove that member again.
            QJsonObject document = reader.config;
            document.insert(QStringLiteral("foundAt"), KvCliSiteTargetText(reader.target));
            QString why;
            // Two readers with one serial number would map to one file, so neither is saved.
            if (!reader.sameSerial.isEmpty())
                why = KvCliSiteSameSerialText(reader) + QStringLiteral(": one file cannot hold both");
            else if (KvCliSiteSaveBackup(dir, reader.serial, document, why)) {
                // A saved reader returns here and keeps the status the visit gave it; the path
                // also goes into its JSON entry as 'file'.
                reader.outcome = QStringLiteral("saved ") + KvCliSiteBackupPath(dir, reader.serial);
                reader.extra.insert(QStringLiteral("file"), KvCliSiteBackupPath(dir, reader.serial));
                return;
            }
            // Reached on either failure: a shared serial number, or a save that failed, whose
            // reason KvCliSiteSaveBackup put in why.
            reader.status = KvCliFailed;
            reader.outcome = QStringLiteral("not saved");
            own.err << "kvcfg: " << why << Qt::endl;
        },
        // Every reader is read first, so that two with one serial number never share a file.
        true);
    const bool json = parsed.Has("--json");
    // Every entry of the document has the member, null when no file was written.
    for (TKvCliSiteReader& r : readers)
        if (!r.extra.contains(QStringLiteral("file")))
            r.extra.insert(QStringLiteral("file"), QJsonValue());
    const int status = KvCliSitePrint(readers, ctx, json ? QStringLiteral("backup") : QString());
    // The summary line is left out of JSON output so that the output stays one document.
    if (json)
        return status;
    // Counts the readers whose status is KvCliOk: with three readers and one failed, it prints '2
    // of 3 readers saved to DIR'.
    const auto saved = std::count_if(readers.begin(), readers.end(),
                                     [](const TKvCliSiteReader& r) { return r.status == KvCliOk; });
    ctx.out << saved << " of " << readers.size() << " readers saved to " << dir << '\n';
    ctx.out.flush();
    return status;
}

} // namespace

TKvCliCommand KvCliBackupCommand() {
    return {"backup",
            "save the configuration of every reader of a site to a folder",
            QString::fromLatin1(
                "usage: kvcfg backup DIR TARGETS [--json]\n"
                "Reads every reader that answers and saves its configuration to DIR/<serial number>.json:\n"
                "the JSON of 'kvcfg read' and, in 'foundAt', the target it was found at. Each file is\n"
                "written whole or not at all (a new temporary file, readable by its owner only, renamed\n"
                "over it); a file there holding another reader's configuration, a symbolic link or\n"
                "anything but a regular file is kept and the reader counted as not saved, as are\n"
                "readers that report one serial number (one file cannot hold both). DIR is made\n"
                "(private to its owner) when missing. Prints a line per reader (TARGET, serial number,\n"
                "outcome) and how many were saved; exit status 1 when one was not.\n") +
                QLatin1String(KvCliSiteJsonHelp) + QLatin1String("\n") + QLatin1String(KvCliSiteHelp),
            KvCliSiteJsonOptions(),
            1,
            Backup};
}
