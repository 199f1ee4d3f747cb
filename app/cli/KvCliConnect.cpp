#include "KvCliConnect.h"

namespace {

// The settings object records the major version and whether the boot loader is the old one
// when it is asked for the version string.
void RecordFirmwareVersion(TKvReaderConfig& config) {
    config.Version();
}

} // namespace

// A settings object pointed at the command's target, or null after printing why not.
std::unique_ptr<TKvReaderConfig> KvCliConnect(const TKvCliArgs& args, TKvCliContext& ctx,
                                              TKvCliTarget& target, int& status) {
    QString error;
    if (!KvCliParseTarget(args, ctx, target, error)) {
        status = ctx.Fail(KvCliUsage, error);
        return nullptr;
    }
    return KvCliConnect(target, ctx, status);
}

std::unique_ptr<TKvReaderConfig> KvCliConnect(const TKvCliTarget& target, TKvCliContext& ctx, int& status) {
    QString error;
    auto config = std::make_unique<TKvReaderConfig>(ctx.configFolder);
    for (const QString& problem : config->ConfProblems())
        ctx.err << "kvcfg: warning: " << problem << Qt::endl;
    config->SetCancelProc([&ctx] { return ctx.Interrupted(); });
    // A face terminal's exchanges, the closing one included, share one deadline per command.
    config->StartCommandDeadline(HttpCommandDeadlineMs);
    if (ctx.prepareConfig)
        ctx.prepareConfig(*config);
    if (!KvCliSelect(*config, target, error)) {
        status = ctx.Fail(KvCliFailed, error);
        return nullptr;
    }
    return config;
}

bool KvCliReadReader(TKvReaderConfig& config) {
    if (config.ReadConfig() != TError::KvOk)
        return false;
    RecordFirmwareVersion(config);
    return true;
}

std::unique_ptr<TKvReaderConfig> KvCliConnectAndRead(const TKvCliArgs& args, TKvCliContext& ctx,
                                                     TKvCliTarget& target, const char* what, int& status) {
    QString error;
    if (!KvCliParseTarget(args, ctx, target, error)) {
        status = ctx.Fail(KvCliUsage, error);
        return nullptr;
    }
    return KvCliConnectAndRead(target, ctx, what, status);
}

std::unique_ptr<TKvReaderConfig> KvCliConnectAndRead(const TKvCliTarget& target, TKvCliContext& ctx,
                                                     const char* what, int& status) {
    auto config = KvCliConnect(target, ctx, status);
    if (config && !KvCliReadReader(*config)) {
        status = KvCliExplainFailure(*config, target, ctx, what);
        return nullptr;
    }
    return config;
}

std::unique_ptr<TKvReaderConfig> KvCliReadKeepingWhy(const TKvCliTarget& target, const TKvCliContext& ctx,
                                                     const char* what, QString& said) {
    QTextStream saying(&said);
    TKvCliContext own(ctx.out, saying);
    own.TakeHooksFrom(ctx);
    int status = KvCliOk;
    auto config = KvCliConnectAndRead(target, own, what, status);
    saying.flush();
    return config;
}

// Why a whole-configuration operation failed, as the link recorded it when it happened.
int KvCliExplainFailure(TKvReaderConfig& config, const TKvCliTarget& target, TKvCliContext& ctx,
                        const char* what) {
    const QString reason = KvLinkFailureReason(config.LastLinkError(), KvCliDescribe(target));
    return ctx.Fail(KvCliFailed, QStringLiteral("%1 failed: %2").arg(QLatin1String(what), reason));
}
