// A write whose commit request went out without a confirmation: the reader is read back to
// tell whether it took the blocks sent, so that a committed write is never reported as failed.
#pragma once

#include "KvCliContext.h"
#include "KvCliRoundTrip.h"
#include "KvCliTarget.h"
#include "KvReaderConfig.h"

// `config` holds the blocks just sent; `before` those read ahead of the write. Returns KvCliOk
// with a warning when the reader holds what was sent, KvCliFailed with the reason when it holds
// what it held before ("not applied") or when that cannot be told ("unknown").
int KvCliSettleCommit(TKvReaderConfig& config, const TKvCliReaderBlocks& before, const TKvCliTarget& target,
                      TKvCliContext& ctx, const char* what);

// The blocks `config` holds.
TKvCliReaderBlocks KvCliBlocksOf(const TKvRdrSettings& config);

// Writes what `config` holds and reports the outcome, reading the reader back when its commit
// went unconfirmed; `before` holds the blocks as read ahead of any change. A commit the reader
// refused is a failure, told with what reading it back shows. With `failure`, how the last
// exchange of a failure ended (a refused commit: Refused, whatever the read-back met).
int KvCliWriteAndSettle(TKvReaderConfig& config, const TKvCliReaderBlocks& before, const TKvCliTarget& target,
                        TKvCliContext& ctx, const char* what, TKvLinkErrorKind* failure = nullptr);
