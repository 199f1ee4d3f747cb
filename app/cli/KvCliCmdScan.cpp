// scan: every reader of a site that answers, with the target that reaches it.
#include "KvCliCommands.h"
#include "KvCliSite.h"

#include <QJsonDocument>

namespace {

// Reads the site's lines and visits each reader with a callback that only marks it found. It then
// prints one row per reader, or a single JSON document. The status fails when any reader failed or
// when none answered.
int Scan(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    std::vector<TKvCliSiteLine> lines;
    QString error;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);
    const auto readers =
        KvCliSiteVisit(lines, ctx, [](TKvCliSiteReader& reader, TKvReaderConfig&, TKvCliContext&) {
            reader.outcome = QStringLiteral("found");
        });

    const bool json = parsed.Has("--json");
    int status = KvCliOk;
    bool answered = false;
    for (const TKvCliSiteReader& r : readers) {
        // A reader in its boot loader counts as answering even though it was not read.
        answered = answered || r.read || r.inBoot;
        // Any failed reader makes the exit status failed, in text and JSON mode alike.
        if (r.status != KvCliOk)
            status = KvCliFailed;
        // JSON mode prints nothing per reader; the whole document follows the loop.
        if (json)
            continue;
        if (r.inBoot) {
            ctx.out << KvCliSiteTargetText(r.target) << "\t-\t" << KvCliSiteOutcomeWord(r.outcome) << "\t-\n";
            continue;
        }
        // An unread reader goes to ctx.err with its outcome, not into the table.
        if (!r.read) {
            ctx.err << "kvcfg: " << KvCliSiteTargetText(r.target) << ": " << r.outcome << '\n';
            continue;
        }
        // A missing modelCode prints as 0, the default of toInt.
        const QJsonObject identity = r.config.value("identity").toObject();
        ctx.out << KvCliSiteTargetText(r.target) << '\t' << r.serial << '\t'
                << identity.value("modelName").toString() << " (" << identity.value("modelCode").toInt()
                << ")\t" << identity.value("firmware").toString() << '\n';
    }
    // Cut short by a signal, an empty site says nothing of what is there.
    const bool none = !answered && status == KvCliOk && !ctx.Interrupted();
    // The failure is set before the JSON is built, so the document carries the final status.
    if (none)
        status = KvCliFailed;
    if (json)
        ctx.out << QJsonDocument(KvCliSiteJson(QStringLiteral("scan"), readers, status))
                       .toJson(QJsonDocument::Indented);
    ctx.out.flush();
    // The output, including any JSON, is flushed before the failure message is written.
    if (none)
        return ctx.Fail(KvCliFailed, QStringLiteral("no reader answered"));
    ctx.err.flush();
    return status;
}

} // namespace

TKvCliCommand KvCliScanCommand() {
    // Only the site and --json options are offered, with no positional words.
    auto options = KvCliSiteJsonOptions();
    return {
        "scan",
        "list every reader of a site that answers",
        QString::fromLatin1("usage: kvcfg scan TARGETS [--json]\n"
                            "Lists every reader that answers, one a line: its target, serial number, model\n"
                            "(name and code) and firmware, separated by tabs. A reader that answers as a\n"
                            "boot loader (a firmware update did not finish) is listed as\n"
                            "'TARGET<tab>-<tab>in boot loader<tab>-'; 'kvcfg upgrade' completes it.\n") +
            QLatin1String(KvCliSiteJsonHelp) +
            QLatin1String(
                "Exit status 1 when no reader answered, a named one did not, or one is in its boot\n"
                "loader.\n\n") +
            QLatin1String(KvCliSiteHelp),
        options,
        0,
        Scan};
}
