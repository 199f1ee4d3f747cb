// read, write and reset: the whole configuration through the program's direct link.
#include "KvCliCommands.h"

#include "KvCliArgs.h"
#include "KvCliCommitOutcome.h"
#include "KvCliConfigFile.h"
#include "KvCliConfigJson.h"
#include "KvCliConnect.h"
#include "KvCliTarget.h"

#include <QJsonDocument>

#include <memory>

namespace {

// Connects, reads the whole configuration and prints it indented. On failure KvCliConnectAndRead
// has already reported the problem and set the status that is returned.
int Read(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    TKvCliTarget target;
    int status = KvCliOk;
    auto config = KvCliConnectAndRead(parsed, ctx, target, "reading the configuration", status);
    if (!config)
        return status;
    ctx.out << QJsonDocument(KvCliConfigJson(*config)).toJson(QJsonDocument::Indented);
    ctx.out.flush();
    return KvCliOk;
}

int Write(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString fileName = parsed.Positionals().front();
    TKvCliEdits edits;
    QString error;
    // The file is read and checked first, so a bad file ends the command with usage status before
    // the reader is contacted.
    if (!KvCliReadEdits(fileName, edits, error, QStringLiteral("nothing was written")))
        return ctx.Fail(KvCliUsage, error);

    TKvCliTarget target;
    int status = KvCliOk;
    auto config =
        KvCliConnectAndRead(parsed, ctx, target, "reading the configuration before the write", status);
    if (!config)
        return status;
    // The blocks are copied as read, before the edits change the configuration, and are handed to
    // KvCliWriteAndSettle together with the edited configuration.
    const TKvCliReaderBlocks before = KvCliBlocksOf(*config);
    // The edits are applied to the configuration just read; a refusal here exits with usage status
    // and nothing written.
    if (!edits.ApplyTo(*config, error))
        return ctx.Fail(KvCliUsage, QStringLiteral("%1: %2; nothing was written").arg(fileName, error));
    return KvCliWriteAndSettle(*config, before, target, ctx, "writing the configuration");
}

int Reset(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    // The reset writes the settings block as held, so it is read first as the window does.
    TKvCliTarget target;
    int status = KvCliOk;
    auto config =
        KvCliConnectAndRead(parsed, ctx, target, "reading the configuration before the reset", status);
    if (!config)
        return status;
    const TKvCliReaderBlocks before = KvCliBlocksOf(*config);
    // The reset is the configuration as read with SetLoadDefSett set, sent through the same write
    // path that write uses.
    config->SetLoadDefSett(true);
    return KvCliWriteAndSettle(*config, before, target, ctx, "the factory reset");
}

} // namespace

// read takes no positional argument; the reader comes from the target options.
TKvCliCommand KvCliReadCommand() {
    return {
        "read",
        "print a reader's identity, settings and profiles as JSON",
        QString::fromLatin1(
            "usage: kvcfg read TARGET\n"
            "Reads the reader's identity, settings and profiles and prints them as one JSON object.\n\n") +
            QLatin1String(KvCliTargetHelp),
        KvCliTargetOptions(),
        0,
        Read};
}

// write takes one positional argument, FILE.
TKvCliCommand KvCliWriteCommand() {
    TKvCliCommand command{
        "write",
        "write settings and profiles from a JSON file",
        QString::fromLatin1(
            "usage: kvcfg write TARGET FILE\n"
            "Reads FILE (the JSON that 'kvcfg read' prints, or any part of its 'settings' and 'profiles'),\n"
            "reads the reader, applies the members given and writes the configuration back. An unknown\n"
            "member, an unknown value name or a value its field cannot hold stops the command before the\n"
            "reader is contacted; a value outside the range the window offers is taken only when the\n"
            "reader already holds it (so that what 'read' prints can be written back), else nothing is\n"
            "written. A Wiegand length no name gives ('W40') comes only from what 'read' printed (a FILE\n"
            "with 'identity'); in any other FILE it is an unknown value name.\n"
            "Read-only members (DefSettiing, Pincod) and 'identity' are ignored. FILE must be a regular\n"
            "file of at most 1 MiB.\n"
            "Should the reader not confirm the final commit, it is read back: status 0 with a warning when\n"
            "it holds the new configuration, else 1 saying whether it was not applied or that is "
            "unknown.\n"
            "A commit the reader refuses is status 1, saying what reading it back shows.\n\n") +
            QLatin1String(KvCliTargetHelp),
        KvCliTargetOptions(),
        1,
        Write};
    command.inputs = KvCliFirstPositional;
    return command;
}

// reset takes no positional argument.
TKvCliCommand KvCliResetCommand() {
    return {"reset",
            "reset a reader to its factory settings",
            QString::fromLatin1("usage: kvcfg reset TARGET\n"
                                "Resets the reader to its factory settings.\n\n") +
                QLatin1String(KvCliTargetHelp),
            KvCliTargetOptions(),
            0,
            Reset};
}
