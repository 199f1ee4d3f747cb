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

// Why a whole-configuration operation failed, as the link recorded it when it happened.
int KvCliExplainFailure(TKvReaderConfig& config, const TKvCliTarget& target, TKvCliContext& ctx,
                        const char* what) {
    const TKvLinkError& error = config.LastLinkError();
    const QString reason =
        error.Kind != TKvLinkErrorKind::None
            ? error.Text
            : QStringLiteral("%1 gave an answer that cannot be used").arg(KvCliDescribe(target));
    return ctx.Fail(KvCliFailed, QStringLiteral("%1 failed: %2").arg(QLatin1String(what), reason));
}
