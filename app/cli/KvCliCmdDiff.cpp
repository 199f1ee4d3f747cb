// diff: two configurations compared member by member.
#include "KvCliCommands.h"
#include "KvCliConfigFile.h"
#include "KvCliConfigJson.h"
#include "KvCliConnect.h"
#include "KvCliFields.h"
#include "KvCliSite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

namespace {

// Where a backup found its reader: not a part of the configuration.
const QLatin1String FoundAt("foundAt");

// The document of --json: the members that differ as {member: [A's, B's]} (null for an absent
// one), and, against a reader, its entry as the site commands give it.
QJsonObject DiffJson(const std::vector<TKvCliDifference>& differences, const TKvCliSiteReader* reader,
                     int status) {
    QJsonObject changes;
    QJsonArray identifying;
    // An absent member arrives as an undefined value, which a JSON array cannot hold, so it
    // becomes null.
    const auto orNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue() : v; };
    for (const TKvCliDifference& d : differences) {
        changes.insert(d.member, QJsonArray{orNull(d.a), orNull(d.b)});
        // identifying lists only those differing members that identify a reader.
        if (KvCliIdentifiesReader(d.member))
            identifying.append(d.member);
    }
    // Without a reader, the document's list of readers is empty.
    std::vector<TKvCliSiteReader> readers;
    if (reader)
        readers.push_back(*reader);
    QJsonObject document = KvCliSiteJson(QStringLiteral("diff"), readers, status);
    // equal follows the status: it is true only for KvCliOk. A reader that could not be read gives
    // KvCliUsage, so equal is false.
    document.insert(QStringLiteral("equal"), status == KvCliOk);
    document.insert(QStringLiteral("changes"), changes);
    document.insert(QStringLiteral("identifying"), identifying);
    return document;
}

// Takes A and either a second file B or a target; exactly one of the two must be given, as the two
// checks below require.
int Diff(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QStringList files = parsed.Positionals();
    const bool toTarget = parsed.Has("--usb") || parsed.Has("--com") || parsed.Has("--face");
    const bool json = parsed.Has("--json");
    if (files.size() == 2 && toTarget)
        return ctx.Fail(KvCliUsage, QStringLiteral("give B or a target, not both"));
    if (files.size() == 1 && !toTarget)
        return ctx.Fail(KvCliUsage, QStringLiteral("give B or a target to compare A with"));
    QJsonObject a;
    QJsonObject b;
    QString error;
    // A file that cannot be read ends with usage status, which the help text gives as 2, the same
    // as an unreadable reader.
    if (!KvCliReadConfigFile(files.front(), a, error) ||
        (files.size() == 2 && !KvCliReadConfigFile(files[1], b, error)))
        return ctx.Fail(KvCliUsage, error);
    TKvCliSiteReader reader;
    if (toTarget) {
        if (!KvCliParseTarget(parsed, ctx, reader.target, error))
            return ctx.Fail(KvCliUsage, error);
        // What went wrong is printed, and for --json also kept as the reader's reason.
        QString said;
        // The message goes to the error stream in both modes. For --json it is also kept as the
        // reader's reason, stripped of the 'kvcfg: ' prefix.
        const auto config = KvCliReadKeepingWhy(reader.target, ctx, "reading the configuration", said);
        ctx.err << said;
        ctx.err.flush();
        // 1 means that the two differ.
        if (!config) {
            // The JSON document still appears, with no changes and the usage status, so equal is
            // false.
            if (json) {
                reader.status = KvCliFailed;
                reader.outcome = QStringLiteral("failed");
                reader.reason = said.trimmed().remove(QStringLiteral("kvcfg: "));
                ctx.out << QJsonDocument(DiffJson({}, &reader, KvCliUsage)).toJson(QJsonDocument::Indented);
                ctx.out.flush();
            }
            return KvCliUsage;
        }
        // The reader's configuration becomes the same JSON that 'kvcfg read' prints, so it
        // compares member by member with a file of that form.
        b = KvCliConfigJson(*config);
        reader.read = true;
        reader.serial = config->SerNumber();
        reader.config = b;
    }
    // foundAt is dropped from both sides, so a backup compared with the reader it came from does
    // not differ there.
    a.remove(FoundAt);
    b.remove(FoundAt);
    const auto differences = KvCliDifferences(a, b);
    // 0 means the two are equal and 1 that they differ, as the help text gives them.
    const int status = differences.empty() ? KvCliOk : KvCliFailed;
    if (json) {
        reader.outcome = differences.empty() ? QStringLiteral("equal") : QStringLiteral("different");
        // Differing is the answer asked for, not a failure of the reader.
        reader.status = KvCliOk;
        // The reader's entry carries the same changes as the top level, in the form the site
        // commands use.
        const auto orNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue() : v; };
        for (const TKvCliDifference& d : differences)
            reader.changes.insert(d.member, QJsonArray{orNull(d.a), orNull(d.b)});
        // Without a target no reader entry is passed, so the document's readers list is empty.
        ctx.out << QJsonDocument(DiffJson(differences, toTarget ? &reader : nullptr, status))
                       .toJson(QJsonDocument::Indented);
        ctx.out.flush();
        return status;
    }
    for (const TKvCliDifference& d : differences) {
        // KvCliShowValue renders each side for the tab-separated columns; a member only one side
        // holds shows as '(absent)' by the help text.
        ctx.out << d.member << '\t' << KvCliShowValue(d.a) << '\t' << KvCliShowValue(d.b);
        // Two readers differ there by design, and apply leaves it alone.
        if (KvCliIdentifiesReader(d.member))
            ctx.out << "\tidentifies the reader";
        ctx.out << '\n';
    }
    ctx.out.flush();
    return status;
}

} // namespace

namespace {

// diff takes the target options plus --json.
std::vector<TKvCliOption> DiffOptions() {
    auto options = KvCliTargetOptions();
    options.push_back({"--json"});
    return options;
}

} // namespace

TKvCliCommand KvCliDiffCommand() {
    TKvCliCommand command{
        "diff",
        "compare two configurations member by member",
        QString::fromLatin1(
            "usage: kvcfg diff A B [--json]\n"
            "       kvcfg diff A TARGET [--json]\n"
            "Compares two configuration files (as 'kvcfg read' prints them, or parts of them), or a\n"
            "file and a reader as it now is, member by member, and prints each member that differs:\n"
            "its name (settings.LockTime), A's value and B's value, separated by tabs; '(absent)' for a\n"
            "member only one holds. A member that identifies a reader (settings.Addr, its bus address;\n"
            "settings.SOAADorId, its door) has a fourth column, 'identifies the reader': 'kvcfg apply'\n"
            "leaves it as each reader holds it. Where a backup found its reader ('foundAt') is not\n"
            "compared.\n"
            "Exit status 0 when they are equal, 1 when they differ, 2 when one cannot be read.\n"
            "  --json   print one JSON document instead: the site commands' document (its 'readers'\n"
            "           holds the reader compared with, if any, outcome 'equal' or 'different'), with\n"
            "           'equal', 'changes' ({member: [A's value, B's value]}, null for an absent one)\n"
            "           and 'identifying' (the members of 'changes' that identify a reader)\n\n") +
            QLatin1String(KvCliTargetHelp),
        DiffOptions(),
        1,
        Diff};
    // With one positional required and one optional, diff accepts A alone (with a target) or A and
    // B.
    command.optionalPositionals = 1;
    // Both positionals count as inputs, whereas write and apply name only the first.
    command.inputs = [](const TKvCliArgs& args) { return args.Positionals(); };
    return command;
}
