#include "KvCliCommitOutcome.h"

#include "KvCliConnect.h"

#include <cstring>

namespace {

bool Same(const TKvCliReaderBlocks& a, const TKvCliReaderBlocks& b) {
    return std::memcmp(&a.settings, &b.settings, sizeof a.settings) == 0 &&
           std::memcmp(&a.profiles, &b.profiles, sizeof a.profiles) == 0;
}

} // namespace

TKvCliReaderBlocks KvCliBlocksOf(const TKvRdrSettings& config) {
    return {config.KvRdrConfig, config.KvMfProfConfigs};
}

int KvCliSettleCommit(TKvReaderConfig& config, const TKvCliReaderBlocks& before, const TKvCliTarget& target,
                      TKvCliContext& ctx, const char* what) {
    const TKvCliReaderBlocks sent = KvCliBlocksOf(config);
    const auto serial = config.KvRdrType.SerNumber;
    // The answer is wanted even when an interrupt cut the write short: the commit is out.
    config.SetCancelProc(nullptr);
    const bool readBack = config.ReadConfig() == TError::KvOk && config.KvRdrType.SerNumber == serial;
    const QString lead =
        QStringLiteral("%1: %2 did not confirm the commit").arg(QLatin1String(what), KvCliDescribe(target));
    if (readBack && Same(KvCliBlocksOf(config), sent)) {
        ctx.err << "kvcfg: warning: " << lead << ", but reading it back shows it applied" << Qt::endl;
        return KvCliOk;
    }
    if (readBack && Same(KvCliBlocksOf(config), before))
        return ctx.Fail(KvCliFailed, lead + QStringLiteral(", and reading it back shows it not applied"));
    const QString why = readBack ? QStringLiteral("it now holds neither the old nor the new settings")
                                 : QStringLiteral("it cannot be read back");
    return ctx.Fail(KvCliFailed,
                    lead + QStringLiteral(" and %1: whether it was applied is unknown").arg(why));
}

int KvCliWriteAndSettle(TKvReaderConfig& config, const TKvCliReaderBlocks& before, const TKvCliTarget& target,
                        TKvCliContext& ctx, const char* what) {
    const bool written = config.WriteConfig() == TError::KvOk;
    ctx.outcomeFinal = config.CommitSent();
    if (written)
        return KvCliOk;
    if (!config.CommitSent())
        return KvCliExplainFailure(config, target, ctx, what);
    return KvCliSettleCommit(config, before, target, ctx, what);
}
