// read, write and reset: the whole configuration through the program's direct link.
#include "KvCliCommands.h"

#include "KvCliArgs.h"
#include "KvCliConfigJson.h"
#include "KvCliConnect.h"
#include "KvCliTarget.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

namespace {

const char* const ReadHelp =
    "usage: kvcfg read TARGET\n"
    "Reads the reader's identity, settings and profiles and prints them as one JSON object.\n\n";
const char* const WriteHelp =
    "usage: kvcfg write TARGET FILE\n"
    "Reads FILE (the JSON that 'kvcfg read' prints, or any part of its 'settings' and 'profiles'),\n"
    "reads the reader, applies the members given and writes the configuration back. An unknown\n"
    "member or a value its field cannot hold stops the command before the reader is contacted; a\n"
    "value outside the range the window offers is taken only when the reader already holds it\n"
    "(so that what 'read' prints can be written back), else nothing is written.\n"
    "Read-only members (DefSettiing, Pincod) and 'identity' are ignored.\n\n";
const char* const ResetHelp = "usage: kvcfg reset TARGET\n"
                              "Resets the reader to its factory settings.\n\n";

// Connects to the target and reads its configuration. Null on failure, with `status` set
// and the reason, worded by `what`, already on stderr.
std::unique_ptr<TKvReaderConfig> ConnectAndRead(const TKvCliArgs& parsed, TKvCliContext& ctx,
                                                TKvCliTarget& target, const char* what, int& status) {
    auto config = KvCliConnect(parsed, ctx, target, status);
    if (config && config->ReadConfig() != TError::KvOk) {
        status = KvCliExplainFailure(*config, target, ctx, what);
        return nullptr;
    }
    return config;
}

} // namespace

int KvCliRead(const QStringList& args, TKvCliContext& ctx) {
    TKvCliArgs parsed;
    const QString help = QString::fromLatin1(ReadHelp) + QLatin1String(KvCliTargetHelp);
    if (int s = KvCliParseCommand(args, ctx, help, KvCliTargetOptions(), 0, parsed); s >= 0)
        return s;
    TKvCliTarget target;
    int status = KvCliOk;
    auto config = ConnectAndRead(parsed, ctx, target, "reading the configuration", status);
    if (!config)
        return status;
    ctx.out << QJsonDocument(KvCliConfigJson(*config)).toJson(QJsonDocument::Indented);
    ctx.out.flush();
    return KvCliOk;
}

int KvCliWrite(const QStringList& args, TKvCliContext& ctx) {
    TKvCliArgs parsed;
    const QString help = QString::fromLatin1(WriteHelp) + QLatin1String(KvCliTargetHelp);
    if (int s = KvCliParseCommand(args, ctx, help, KvCliTargetOptions(), 1, parsed); s >= 0)
        return s;

    const QString fileName = parsed.Positionals().front();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ctx.Fail(KvCliUsage, QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    QJsonParseError jsonError{};
    const auto document = QJsonDocument::fromJson(file.readAll(), &jsonError);
    if (jsonError.error != QJsonParseError::NoError)
        return ctx.Fail(KvCliUsage, QStringLiteral("%1 is not JSON: %2 at offset %3")
                                        .arg(fileName, jsonError.errorString())
                                        .arg(jsonError.offset));
    if (!document.isObject())
        return ctx.Fail(KvCliUsage, QStringLiteral("%1 must hold a JSON object").arg(fileName));
    TKvCliEdits edits;
    QString error;
    if (!edits.Parse(document.object(), error))
        return ctx.Fail(KvCliUsage, QStringLiteral("%1: %2; nothing was written").arg(fileName, error));

    TKvCliTarget target;
    int status = KvCliOk;
    auto config = ConnectAndRead(parsed, ctx, target, "reading the configuration before the write", status);
    if (!config)
        return status;
    config->Version(); // the write depends on the firmware version it records
    if (!edits.ApplyTo(*config, error))
        return ctx.Fail(KvCliUsage, QStringLiteral("%1: %2; nothing was written").arg(fileName, error));
    if (config->WriteConfig() != TError::KvOk)
        return KvCliExplainFailure(*config, target, ctx, "writing the configuration");
    return KvCliOk;
}

int KvCliReset(const QStringList& args, TKvCliContext& ctx) {
    TKvCliArgs parsed;
    const QString help = QString::fromLatin1(ResetHelp) + QLatin1String(KvCliTargetHelp);
    if (int s = KvCliParseCommand(args, ctx, help, KvCliTargetOptions(), 0, parsed); s >= 0)
        return s;
    // The reset writes the settings block as held, so it is read first as the window does.
    TKvCliTarget target;
    int status = KvCliOk;
    auto config = ConnectAndRead(parsed, ctx, target, "reading the configuration before the reset", status);
    if (!config)
        return status;
    config->Version();
    config->SetLoadDefSett(true);
    if (config->WriteConfig() != TError::KvOk)
        return KvCliExplainFailure(*config, target, ctx, "the factory reset");
    return KvCliOk;
}
