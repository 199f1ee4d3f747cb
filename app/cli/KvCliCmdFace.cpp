// face: the face terminal itself — its information, a reboot, a restart of its reader.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvCliConnect.h"

#include <QJsonDocument>

#include <chrono>
#include <thread>

namespace {

// Builds the reason in three steps. It takes the driver's text for the last error code. If that is
// empty, it takes the raw code, or "no answer" when there is no code. It then appends the detail
// unless the text already contains it. For example, an empty code with detail "timeout" gives "no
// answer: timeout". The function always ends in ctx.Fail with KvCliFailed.
int Refused(const TKvReaderConfig& config, const TKvCliTarget& target, TKvCliContext& ctx, const char* what) {
    QString text;
    TKvFaceDriver::GetErrStr(config.LastErrCode(), text);
    if (text.isEmpty())
        text = config.LastErrCode().isEmpty() ? QStringLiteral("no answer") : config.LastErrCode();
    // "Connect error" alone would hide a time-out, a deadline or an oversized reply.
    if (!config.LastErrDetail().isEmpty() && !text.contains(config.LastErrDetail()))
        text += QStringLiteral(": ") + config.LastErrDetail();
    return ctx.Fail(KvCliFailed,
                    QStringLiteral("%1 failed: the face terminal %2 refused or did not answer (%3)")
                        .arg(QLatin1String(what), target.address, text));
}

// The order is: check the target, connect, then run one action. "info" prints JSON, "reboot"
// restarts the terminal, and any other action stops the terminal's card reading, waits, and starts
// it again.
int Face(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    // One of the command's actions, checked by the runner.
    const QString action = parsed.Positionals().front();
    // Checked before KvCliConnect, so a missing target never starts a connection.
    if (!parsed.Has("--face"))
        return ctx.Fail(KvCliUsage, QStringLiteral("no target: give --face HOST[:PORT]"));

    TKvCliTarget target;
    int status = KvCliOk;
    auto config = KvCliConnect(parsed, ctx, target, status);
    if (!config)
        return status;
    if (action == QLatin1String("info")) {
        QString json;
        if (!config->GetDeviceInfoAsJson(json))
            return Refused(*config, target, ctx, "reading the device information");
        const auto doc = QJsonDocument::fromJson(json.toUtf8());
        // A reply that does not parse is printed as received, with a newline added. Valid JSON is
        // re-indented.
        ctx.out << (doc.isNull() ? json + QLatin1Char('\n')
                                 : QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
        ctx.out.flush();
        return KvCliOk;
    }
    if (action == QLatin1String("reboot"))
        return config->RestartDevice() ? KvCliOk : Refused(*config, target, ctx, "the reboot");

    // This is "reboot-reader", the only action left.
    if (!config->StopReadCardNo())
        return Refused(*config, target, ctx, "stopping the card reading");
    // The pause between stop and start comes from the config's wait settings.
    std::this_thread::sleep_for(std::chrono::milliseconds(config->Waits().AfterStopReadMs));
    // The start is tried a second time, and the command fails only if both attempts fail.
    if (!config->StartReadCardNo() && !config->StartReadCardNo())
        return Refused(*config, target, ctx, "starting the card reading");
    return KvCliOk;
}

} // namespace

TKvCliCommand KvCliFaceCommand() {
    // The help shows the deadline in whole seconds by integer division, so 7500 ms would show as
    // 7.
    TKvCliCommand command{
        "face",
        "face terminal: info, reboot, reboot-reader",
        QStringLiteral("usage: kvcfg face info|reboot|reboot-reader --face HOST[:PORT] [--pass PASSWORD]\n"
                       "  info           print the terminal's device information as JSON\n"
                       "  reboot         reboot the terminal\n"
                       "  reboot-reader  restart the terminal's card reading (its built-in reader)\n"
                       "The password may also come from the environment variable KVCFG_FACE_PASS.\n"
                       "Every command ends within %1 s, however slowly the terminal answers: its\n"
                       "exchanges, the closing one included, share that deadline.\n")
            .arg(HttpCommandDeadlineMs / 1000),
        {{"--face", "HOST[:PORT]"}, {"--pass", "PASSWORD"}},
        1,
        Face};
    command.actions = QStringList{"info", "reboot", "reboot-reader"};
    return command;
}
