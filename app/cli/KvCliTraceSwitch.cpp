#include "KvCliTraceSwitch.h"

#include "KvLinkTrace.h"

#include <system_error>

std::vector<TKvCliOption> KvCliTraceOptions() {
    return {{"--trace", "FILE"}, {"--trace-secrets"}};
}

const char* const KvCliTraceHelp =
    "Options of every command (before or after the command's name):\n"
    "  --trace FILE          write every frame of the program's own link to the readers and of the\n"
    "                        firmware loader to FILE, a pcapng capture (created readable by its\n"
    "                        owner only) for Wireshark with the kvbus dissector or 'kvcfg trace\n"
    "                        show'; PINs and card keys are masked. What goes through libkvsdk (the\n"
    "                        card search and card writes) is traced with KVSDK_TRACE=FILE instead.\n"
    "  --trace-secrets       with --trace: keep PINs and card keys in the capture as they are\n";

TKvCliTraceScope::~TKvCliTraceScope() {
    if (FStarted)
        KvStopFrameTrace();
}

bool TKvCliTraceScope::Start(const TKvCliArgs& args, QString& error) {
    const bool secrets = args.Has(QStringLiteral("--trace-secrets"));
    if (!args.Has(QStringLiteral("--trace"))) {
        if (secrets)
            error = QStringLiteral("--trace-secrets goes with --trace");
        return !secrets;
    }
    const QString path = args.Value(QStringLiteral("--trace"));
    if (path.isEmpty()) {
        error = QStringLiteral("--trace needs a file name");
        return false;
    }
    try {
        KvStartFrameTrace(path.toStdString(), secrets);
    } catch (const std::system_error& e) {
        error = QStringLiteral("cannot create the trace file %1: %2")
                    .arg(path, QString::fromStdString(std::generic_category().message(e.code().value())));
        return false;
    }
    FStarted = true;
    return true;
}
