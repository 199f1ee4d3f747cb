// diff: two configurations compared member by member.
#include "KvCliCommands.h"
#include "KvCliConfigFile.h"
#include "KvCliConfigJson.h"
#include "KvCliConnect.h"
#include "KvCliFields.h"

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
    for (const TKvCliDifference& d : differences) {
        ctx.out << d.member << '\t' << KvCliShowValue(d.a) << '\t' << KvCliShowValue(d.b);
        // Two readers differ there by design, and apply leaves it alone.
        if (KvCliIdentifiesReader(d.member))
            ctx.out << "\tidentifies the reader";
        ctx.out << '\n';
    }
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
            "member only one holds. A member that identifies a reader (settings.Addr, its bus address;\n"
            "settings.SOAADorId, its door) has a fourth column, 'identifies the reader': 'kvcfg apply'\n"
            "leaves it as each reader holds it. Where a backup found its reader ('foundAt') is not\n"
            "compared.\n"
            "Exit status 0 when they are equal, 1 when they differ, 2 when one cannot be read.\n\n") +
            QLatin1String(KvCliTargetHelp),
        KvCliTargetOptions(),
        1,
        Diff};
    command.optionalPositionals = 1;
    command.inputs = [](const TKvCliArgs& args) { return args.Positionals(); };
    return command;
}
