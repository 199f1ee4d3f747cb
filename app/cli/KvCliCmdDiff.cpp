// diff: two configurations compared member by member.
#include "KvCliCommands.h"
#include "KvCliConfigFile.h"
#include "KvCliConfigJson.h"
#include "KvCliConnect.h"

namespace {

// Where a backup found its reader: not a part of the configuration.
const QLatin1String FoundAt("foundAt");

int Diff(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QStringList files = parsed.Positionals();
    const bool toTarget = parsed.Has("--usb") || parsed.Has("--com") || parsed.Has("--face");
    if (files.size() == 2 && toTarget)
        return ctx.Fail(KvCliUsage, QStringLiteral("give B or a target, not both"));
    if (files.size() == 1 && !toTarget)
        return ctx.Fail(KvCliUsage, QStringLiteral("give B or a target to compare A with"));
    QJsonObject a;
    QJsonObject b;
    QString error;
    if (!KvCliReadConfigFile(files.front(), a, error) ||
        (files.size() == 2 && !KvCliReadConfigFile(files[1], b, error)))
        return ctx.Fail(KvCliUsage, error);
    if (toTarget) {
        TKvCliTarget target;
        int status = KvCliOk;
        auto config = KvCliConnectAndRead(parsed, ctx, target, "reading the configuration", status);
        // 1 means that the two differ.
        if (!config)
            return KvCliUsage;
        b = KvCliConfigJson(*config);
    }
    a.remove(FoundAt);
    b.remove(FoundAt);
    const auto differences = KvCliDifferences(a, b);
    for (const TKvCliDifference& d : differences)
        ctx.out << d.member << '\t' << KvCliShowValue(d.a) << '\t' << KvCliShowValue(d.b) << '\n';
    ctx.out.flush();
    return differences.empty() ? KvCliOk : KvCliFailed;
}

} // namespace

TKvCliCommand KvCliDiffCommand() {
    TKvCliCommand command{
        "diff",
        "compare two configurations member by member",
        QString::fromLatin1(
            "usage: kvcfg diff A B\n"
            "       kvcfg diff A TARGET\n"
            "Compares two configuration files (as 'kvcfg read' prints them, or parts of them), or a\n"
            "file and a reader as it now is, member by member, and prints each member that differs:\n"
            "its name (settings.LockTime), A's value and B's value, separated by tabs; '(absent)' for a\n"
            "member only one holds. Where a backup found its reader ('foundAt') is not compared.\n"
            "Exit status 0 when they are equal, 1 when they differ, 2 when one cannot be read.\n\n") +
            QLatin1String(KvCliTargetHelp),
        KvCliTargetOptions(),
        1,
        Diff};
    command.optionalPositionals = 1;
    return command;
}
