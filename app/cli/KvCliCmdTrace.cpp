// trace show: a frame trace as text, for machines without Wireshark.
#include "KvCliCommands.h"

#include "KvCliInputFile.h"
#include "KvCliTraceFile.h"

#include <QFile>

namespace {

int Trace(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    // "show", the command's one action, checked by the runner.
    const QString fileName = parsed.Positionals().back();
    const QString shownName = KvTracePrintableName(fileName);
    QFile file;
    QString why;
    // A FIFO or a device would hold the command for ever, deaf to Ctrl-C.
    if (!KvCliOpenInputFile(fileName, file, why))
        return ctx.Fail(KvCliUsage, QStringLiteral("cannot read %1: %2").arg(shownName, why));
    TKvTraceReader reader(file);
    TKvTracePacket packet;
    for (;;) {
        if (ctx.Interrupted()) {
            ctx.out.flush();
            return ctx.Interruption();
        }
        switch (reader.Next(packet)) {
        case TKvTraceReader::Result::Packet:
            // A line at a time, as it is made: a reader of the pipe sees each frame at once.
            ctx.out << KvTraceLine(packet) << '\n';
            ctx.out.flush();
            break;
        case TKvTraceReader::Result::End:
            ctx.out.flush();
            return KvCliOk;
        case TKvTraceReader::Result::Damaged:
            // The frames before the damage are printed; the file is still a bad argument.
            ctx.out.flush();
            return ctx.Fail(KvCliUsage, QStringLiteral("%1: %2").arg(shownName, reader.Error()));
        }
    }
}

} // namespace

TKvCliCommand KvCliTraceCommand() {
    TKvCliCommand command{
        "trace",
        "print a frame trace (--trace) as text",
        QStringLiteral(
            "usage: kvcfg trace show FILE\n"
            "Prints the frame trace FILE (written by --trace, by kvsim --trace or with KVSDK_TRACE) one\n"
            "frame a line: time (UTC), port, direction (-> to the reader, <- from it), bus address,\n"
            "command, payload as on the wire, deciphered payload of an enciphered frame ('-' for a\n"
            "frame sent in clear or an empty payload), and what the receiver made of the frame\n"
            "(accepted or why it was rejected, secrets masked, the meaning of an error reply).\n"
            "A damaged or cut-short file is reported after the frames before the damage (status 2).\n"
            "FILE must be a regular file. Each line is written out as soon as it is made; spaces and\n"
            "control characters in a port's name are shown as \\xNN (\\uNNNN beyond Latin-1), so that\n"
            "a line is always one frame. Ctrl-C stops it between two frames.\n"),
        {},
        2,
        Trace};
    command.actions = QStringList{"show"};
    // A capture written over the one shown would destroy it.
    command.inputs = [](const TKvCliArgs& args) { return args.Positionals().mid(1); };
    return command;
}
