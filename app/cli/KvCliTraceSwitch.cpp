#include "KvCliTraceSwitch.h"

#include "KvLinkTrace.h"

#include <system_error>

std::vector<TKvCliOption> KvCliTraceOptions() {
    return {{"--trace", "FILE"}, {"--trace-secrets"}};
}

const char* const KvCliTraceHelp =
    "Options of every command (before or after the command's name):\n"
    "  --trace FILE          write every frame of the program's own link to the readers and of the\n"
    "                        firmware loader to FILE, a pcapng capture (a new file readable by its\n"
    "                        owner only; a file or link there is replaced, never written through;\n"
    "                        a folder, FIFO or device is refused) for Wireshark with the kvbus\n"
    "                        dissector or 'kvcfg trace show'; PINs, card keys and fingerprint\n"
    "                        templates are masked. What goes through libkvsdk (the card search and\n"
    "                        card writes) is traced with KVSDK_TRACE=FILE instead.\n"
    "  --trace-secrets       with --trace: keep PINs, card keys and fingerprint templates in the\n"
    "                        capture as they are\n";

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
                    .arg(path, QString::fromStdString(e.code().message()));
        return false;
    }
    FStarted = true;
    return true;
}
