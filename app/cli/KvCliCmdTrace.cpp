// trace show: a frame trace as text, for machines without Wireshark.
#include "KvCliCommands.h"

#include "KvCliTraceFile.h"

#include <QFile>

namespace {

int Trace(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString action = parsed.Positionals().front();
    if (action != QLatin1String("show"))
        return ctx.Fail(KvCliUsage, QStringLiteral("unknown trace command '%1'").arg(action));
    const QString fileName = parsed.Positionals().back();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ctx.Fail(KvCliUsage, QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    TKvTraceReader reader(file);
    TKvTracePacket packet;
    for (;;) {
        switch (reader.Next(packet)) {
        case TKvTraceReader::Result::Packet:
            ctx.out << KvTraceLine(packet) << '\n';
            break;
        case TKvTraceReader::Result::End:
            ctx.out.flush();
            return KvCliOk;
        case TKvTraceReader::Result::Damaged:
            // The frames before the damage are printed; the file is still a bad argument.
            ctx.out.flush();
            return ctx.Fail(KvCliUsage, QStringLiteral("%1: %2").arg(fileName, reader.Error()));
        }
    }
}

} // namespace

TKvCliCommand KvCliTraceCommand() {
    return {"trace",
            "print a frame trace (--trace) as text",
            QStringLiteral(
                "usage: kvcfg trace show FILE\n"
                "Prints the frame trace FILE (written by --trace, by kvsim --trace or with KVSDK_TRACE) one\n"
                "frame a line: time (UTC), port, direction (-> to the reader, <- from it), bus address,\n"
                "command, payload as on the wire, deciphered payload of an enciphered frame ('-' for a\n"
                "frame sent in clear or an empty payload), and what the receiver made of the frame\n"
                "(accepted or why it was rejected, secrets masked, the meaning of an error reply).\n"
                "A damaged or cut-short file is reported after the frames before the damage (status 2).\n"),
            {},
            2,
            Trace};
}
