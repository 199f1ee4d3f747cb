/*
 * Decides what a write to the reader ended in when its commit got no plain yes.
 * KvCliWriteAndSettle writes the blocks and sorts the failures. A failure before the commit went
 * out goes to KvCliExplainFailure. A refused commit goes to RefusedCommit, and a missing answer
 * goes to KvCliSettleCommit. Both of those clear the cancel procedure, read the reader back, and
 * compare its settings and profile blocks with the blocks sent and with `before`. A read-back only
 * counts when the reader's serial number is unchanged.
 */
#include "KvCliCommitOutcome.h"

#include "KvCliConnect.h"

#include <cstring>

namespace {

// Byte-wise comparison of both the settings block and the profile blocks; the two count as equal
// only when both match exactly.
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
    // Copied before ReadConfig refills `config`, since afterwards `config` holds what the reader
    // returned.
    const TKvCliReaderBlocks sent = KvCliBlocksOf(config);
    const auto serial = config.KvRdrType.SerNumber;
    // The answer is wanted even when an interrupt cut the write short: the commit is out.
    config.SetCancelProc(nullptr);
    // A read-back from a reader with another serial number counts as no read-back, so it never
    // decides the outcome.
    const bool readBack = config.ReadConfig() == TError::KvOk && config.KvRdrType.SerNumber == serial;
    const QString lead =
        QStringLiteral("%1: %2 did not confirm the commit").arg(QLatin1String(what), KvCliDescribe(target));
    // Matching the blocks sent means the commit took: success, with a warning that it went
    // unconfirmed.
    if (readBack && Same(KvCliBlocksOf(config), sent)) {
        ctx.err << "kvcfg: warning: " << lead << ", but reading it back shows it applied" << Qt::endl;
        return KvCliOk;
    }
    // Checked only after `sent`, so when the blocks sent equal `before` the write counts as
    // applied, not as lost.
    if (readBack && Same(KvCliBlocksOf(config), before))
        return ctx.Fail(KvCliFailed, lead + QStringLiteral(", and reading it back shows it not applied"));
    // Any other read-back, or none, leaves the outcome unknown, and that is reported as a failure.
    const QString why = readBack ? QStringLiteral("it now holds neither the old nor the new settings")
                                 : QStringLiteral("it cannot be read back");
    return ctx.Fail(KvCliFailed,
                    lead + QStringLiteral(" and %1: whether it was applied is unknown").arg(why));
}

namespace {

// The reader answered the commit with an error: a failure whatever it now holds (the blocks may
// sit in its memory, uncommitted).
int RefusedCommit(TKvReaderConfig& config, const TKvCliReaderBlocks& before, TKvCliContext& ctx,
                  const char* what) {
    // Taken first, because the read-back below is a new exchange and LastLinkError would then
    // describe it instead.
    const QString refusal = config.LastLinkError().Text;
    const TKvCliReaderBlocks sent = KvCliBlocksOf(config);
    const auto serial = config.KvRdrType.SerNumber;
    config.SetCancelProc(nullptr);
    const bool readBack = config.ReadConfig() == TError::KvOk && config.KvRdrType.SerNumber == serial;
    QString held;
    if (!readBack)
        held = QStringLiteral("it cannot be read back");
    else if (Same(KvCliBlocksOf(config), sent))
        held = QStringLiteral("reading it back shows the new settings, which it did not agree to keep: "
                              "they may not survive a restart");
    else if (Same(KvCliBlocksOf(config), before))
        held = QStringLiteral("reading it back shows the old settings");
    else
        held = QStringLiteral("reading it back shows neither the old nor the new settings");
    // Always a failure; the read-back only shapes the message.
    return ctx.Fail(
        KvCliFailed,
        QStringLiteral("%1 failed at the commit: %2; %3").arg(QLatin1String(what), refusal, held));
}

} // namespace

int KvCliWriteAndSettle(TKvReaderConfig& config, const TKvCliReaderBlocks& before, const TKvCliTarget& target,
                        TKvCliContext& ctx, const char* what, TKvLinkErrorKind* failure) {
    const bool written = config.WriteConfig() == TError::KvOk;
    // Set on every path, success or failure, from whether the commit request went out.
    ctx.outcomeFinal = config.CommitSent();
    const TKvLinkErrorKind kind = config.LastLinkError().Kind;
    // A success reports None; a failure first reports how the write's own last exchange ended.
    if (failure)
        *failure = written ? TKvLinkErrorKind::None : kind;
    if (written)
        return KvCliOk;
    // The commit never went out, so nothing can have been applied and no read-back is needed.
    if (!config.CommitSent())
        return KvCliExplainFailure(config, target, ctx, what);
    // The reader said no: what it holds now decides nothing. Only a missing answer is read back
    // to learn the outcome.
    if (kind == TKvLinkErrorKind::Refused)
        return RefusedCommit(config, before, ctx, what);
    const int status = KvCliSettleCommit(config, before, target, ctx, what);
    // After a read-back, the kind is that of the read-back's last exchange, which replaces the
    // write's.
    if (failure)
        *failure = config.LastLinkError().Kind;
    return status;
}
