#include "KvCliConnect.h"

// A settings object pointed at the command's target, or null after printing why not.
std::unique_ptr<TKvReaderConfig> KvCliConnect(const TKvCliArgs& args, TKvCliContext& ctx,
                                              TKvCliTarget& target, int& status) {
    QString error;
    if (!KvCliParseTarget(args, ctx, target, error)) {
        status = ctx.Fail(KvCliUsage, error);
        return nullptr;
    }
    auto config = std::make_unique<TKvReaderConfig>(ctx.configFolder);
    for (const QString& problem : config->ConfProblems())
        ctx.err << "kvcfg: warning: " << problem << Qt::endl;
    config->SetCancelProc([&ctx] { return ctx.Interrupted(); });
    if (ctx.prepareConfig)
        ctx.prepareConfig(*config);
    if (!KvCliSelect(*config, target, error)) {
        status = ctx.Fail(KvCliFailed, error);
        return nullptr;
    }
    return config;
}

// Why a whole-configuration operation failed: a reader that does not identify itself is
// silent (or absent); one that does refused the request.
int KvCliExplainFailure(TKvReaderConfig& config, const TKvCliTarget& target, TKvCliContext& ctx,
                        const char* what) {
    if (ctx.Interrupted())
        return ctx.Interruption();
    QString reason;
    if (target.kind == TKvCliTarget::Kind::Face && !config.LastErrCode().isEmpty()) {
        QString text;
        TKvFaceDriver::GetErrStr(config.LastErrCode(), text);
        reason = QStringLiteral("the face terminal refused or did not answer (%1)")
                     .arg(text.isEmpty() ? config.LastErrCode() : text);
    } else {
        THidBlock answer{};
        const bool answers = config.RdrTransceive(KvCmd::Identify, {}, answer) >= 0;
        config.CloseDev();
        reason = answers ? QStringLiteral("%1 refused the request").arg(KvCliDescribe(target))
                         : QStringLiteral("%1 does not answer").arg(KvCliDescribe(target));
    }
    return ctx.Fail(KvCliFailed, QStringLiteral("%1 failed: %2").arg(QLatin1String(what), reason));
}
