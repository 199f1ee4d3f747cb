#include "KvCliArgs.h"
#include "KvCliCommands.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace {

struct TCommand {
    const char* name;
    const char* summary;
    int (*run)(const QStringList&, TKvCliContext&);
};

const TCommand Commands[] = {
    {"devices", "list the attached USB readers or the serial ports", KvCliDevices},
    {"read", "print a reader's identity, settings and profiles as JSON", KvCliRead},
    {"write", "write settings and profiles from a JSON file", KvCliWrite},
    {"reset", "reset a reader to its factory settings", KvCliReset},
    {"firmware", "load a firmware image through the reader's boot loader", KvCliFirmware},
    {"cards", "print a JSON report for every card event until interrupted", KvCliCards},
    {"emit", "emit the card in the field with the reader's card profile", KvCliEmit},
    {"face", "face terminal: info, reboot, reboot-reader", KvCliFace},
    {"service", "workstation service: status, stop, start", KvCliService},
    {"sdk", "libkvsdk reports: endpoints, devices, info", KvCliSdk},
};

void PrintUsage(QTextStream& s) {
    s << "usage: kvcfg COMMAND [options]\n"
         "Configures Kelvanto readers and face terminals from the command line.\n\n"
         "Commands:\n";
    for (const auto& c : Commands)
        s << "  " << QString::fromLatin1(c.name).leftJustified(10) << c.summary << '\n';
    s << "\n'kvcfg COMMAND --help' tells more. Exit status: 0 success, 1 the device refused or did not\n"
         "answer (the reason on stderr), 2 usage error, 128 + N ended by signal N (SIGINT, SIGTERM).\n";
    s.flush();
}

} // namespace

int KvCliParseCommand(const QStringList& args, TKvCliContext& ctx, const QString& help,
                      const std::vector<TKvCliOptionSpec>& options, int positionals, TKvCliArgs& parsed) {
    QString error;
    if (!parsed.Parse(args, options, positionals, error)) {
        ctx.err << "kvcfg: " << error << "\n\n" << help;
        ctx.err.flush();
        return KvCliUsage;
    }
    if (parsed.Help()) {
        ctx.out << help;
        ctx.out.flush();
        return KvCliOk;
    }
    return -1;
}

int KvCliRun(const QStringList& args, TKvCliContext& ctx) {
    if (args.isEmpty()) {
        PrintUsage(ctx.err);
        return KvCliUsage;
    }
    if (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h") ||
        args.front() == QLatin1String("help")) {
        PrintUsage(ctx.out);
        return KvCliOk;
    }
    const auto found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [&](const TCommand& c) { return args.front() == QLatin1String(c.name); });
    if (found == std::end(Commands)) {
        ctx.err << "kvcfg: unknown command '" << args.front() << "'\n\n";
        PrintUsage(ctx.err);
        return KvCliUsage;
    }
    const int status = found->run(args.mid(1), ctx);
    // However a command ended after a signal, it was cut short; only an outcome that can no
    // longer be undone stands.
    if (ctx.Interrupted() && !ctx.outcomeFinal && status < KvCliSignalled)
        return ctx.Interruption();
    return status;
}
