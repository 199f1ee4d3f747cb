#include "KvCliCommands.h"
#include "KvCliCompletion.h"
#include "KvCliInputFile.h"
#include "KvCliTraceFile.h"
#include "KvCliTraceSwitch.h"

#include <QString>

#include <algorithm>

namespace {

// The trace options that lead the line, before the command's name ("--trace f.pcapng read"):
// their count of arguments, values included. A leading --help stays kvcfg's own.
qsizetype LeadingGlobals(const QStringList& args) {
    const std::vector<TKvCliOption> options = KvCliTraceOptions();
    qsizetype at = 0;
    while (at < args.size() && args[at].startsWith(QLatin1String("--")) && args[at] != QLatin1String("--")) {
        const QString name = args[at].section(QLatin1Char('='), 0, 0);
        const auto found = std::find_if(options.begin(), options.end(),
                                        [&](const TKvCliOption& o) { return name == QLatin1String(o.name); });
        if (found == options.end())
            break;
        at += found->valueName && !args[at].contains(QLatin1Char('=')) ? 2 : 1;
    }
    return std::min(at, args.size());
}

void PrintUsage(QTextStream& s, const std::vector<TKvCliCommand>& commands) {
    s << "usage: kvcfg COMMAND [options]\n"
         "Configures Kelvanto readers and face terminals from the command line.\n\n"
         "Commands:\n";
    for (const auto& c : commands)
        if (!c.summary.isEmpty())
            s << "  " << c.name.leftJustified(10) << c.summary << '\n';
    s << "\n'kvcfg COMMAND --help' tells more. Exit status: 0 success, 1 the device refused or did not\n"
         "answer (the reason on stderr), 2 usage error, 128 + N ended by signal N (SIGINT, SIGTERM).\n"
         "Every command also takes --trace FILE and --trace-secrets, before or after its name: a\n"
         "capture of the frames exchanged with the readers.\n";
    s.flush();
}

// The command that `args` names: a sub-command by its two words, else a command by its first.
const TKvCliCommand* Named(const std::vector<TKvCliCommand>& commands, const QStringList& args) {
    const QString two = args.mid(0, 2).join(QLatin1Char(' '));
    for (const QString& name : {two, args.front()}) {
        const auto found = std::find_if(commands.begin(), commands.end(),
                                        [&](const TKvCliCommand& c) { return c.name == name; });
        if (found != commands.end())
            return &*found;
    }
    return nullptr;
}

// Parses the arguments after the command's name; prints its help (status 0) or the usage
// error (status 2), else runs it.
int Execute(const TKvCliCommand& command, const QStringList& args, TKvCliContext& ctx) {
    std::vector<TKvCliOption> options = KvCliGlobalOptions();
    options.insert(options.end(), command.options.begin(), command.options.end());
    TKvCliArgs parsed;
    QString error;
    const bool understood =
        parsed.Parse(args, options, command.positionals, error, command.optionalPositionals);
    if (parsed.Has(QStringLiteral("--help"))) {
        ctx.out << command.help << '\n' << KvCliTraceHelp;
        ctx.out.flush();
        return KvCliOk;
    }
    if (!understood) {
        ctx.err << "kvcfg: " << error << "\n\n" << command.help << '\n' << KvCliTraceHelp;
        ctx.err.flush();
        return KvCliUsage;
    }
    if (!command.actions.isEmpty() && !command.actions.contains(parsed.Positionals().front()))
        return ctx.Fail(KvCliUsage,
                        QStringLiteral("unknown %1 command '%2'")
                            .arg(command.name, KvTracePrintableName(parsed.Positionals().front())));
    // Judged before the capture is opened: opening it would already destroy the input.
    if (command.inputs && parsed.Has(QStringLiteral("--trace"))) {
        const QString capture = parsed.Value(QStringLiteral("--trace"));
        for (const QString& input : command.inputs(parsed))
            if (const QString why = KvCliOverwritesInput(capture, input); !why.isEmpty())
                return ctx.Fail(KvCliUsage,
                                QStringLiteral("the trace file %1 would destroy what the command reads: %2; "
                                               "nothing was run")
                                    .arg(capture, why));
    }
    // A capture that cannot be written is refused like any other file argument: never a
    // command that runs untraced when a trace was asked for.
    TKvCliTraceScope trace;
    if (!trace.Start(parsed, error))
        return ctx.Fail(KvCliUsage, error);
    return command.run(parsed, ctx);
}

} // namespace

std::vector<TKvCliOption> KvCliGlobalOptions() {
    std::vector<TKvCliOption> options{{"--help", nullptr, false, "-h"}};
    const auto trace = KvCliTraceOptions();
    options.insert(options.end(), trace.begin(), trace.end());
    return options;
}

std::vector<TKvCliCommand> KvCliCommandTable() {
    return {KvCliDevicesCommand(),      KvCliReadCommand(),     KvCliWriteCommand(),   KvCliResetCommand(),
            KvCliDiffCommand(),         KvCliScanCommand(),     KvCliBackupCommand(),  KvCliApplyCommand(),
            KvCliRestoreCommand(),      KvCliFirmwareCommand(), KvCliUpgradeCommand(), KvCliCardsCommand(),
            KvCliEmitCommand(),         KvCliFaceCommand(),     KvCliServiceCommand(), KvCliSdkCommand(),
            KvCliSdkEndpointsCommand(), KvCliTraceCommand(),    KvCliSchemaCommand()};
}

QStringList KvCliFirstPositional(const TKvCliArgs& args) {
    return args.Positionals().mid(0, 1);
}

int KvCliRun(const QStringList& line, TKvCliContext& ctx) {
    // Hidden: the build makes the installed completion script with it.
    if (!line.isEmpty() && line.front() == QLatin1String("--completion"))
        return KvCliPrintCompletion(line.mid(1), ctx);
    const std::vector<TKvCliCommand> commands = KvCliCommandTable();
    // Global options before the command's name are taken as if they followed it.
    const qsizetype leading = LeadingGlobals(line);
    const QStringList args = line.mid(leading);
    if (args.isEmpty()) {
        PrintUsage(ctx.err, commands);
        return KvCliUsage;
    }
    if (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h") ||
        args.front() == QLatin1String("help")) {
        PrintUsage(ctx.out, commands);
        return KvCliOk;
    }
    const TKvCliCommand* command = Named(commands, args);
    if (!command) {
        ctx.err << "kvcfg: unknown command '" << args.front() << "'\n\n";
        PrintUsage(ctx.err, commands);
        return KvCliUsage;
    }
    const int status =
        Execute(*command, line.mid(0, leading) + args.mid(command->name.count(QLatin1Char(' ')) + 1), ctx);
    // However a command ended after a signal, it was cut short; only an outcome that can no
    // longer be undone stands.
    if (ctx.Interrupted() && !ctx.outcomeFinal && status < KvCliSignalled)
        return ctx.Interruption();
    return status;
}
