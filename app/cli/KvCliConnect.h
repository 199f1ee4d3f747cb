// The settings object of a command, pointed at its target and read, and the reason for a failure.
#pragma once

#include "KvCliArgs.h"
#include "KvCliContext.h"
#include "KvCliTarget.h"
#include "KvReaderConfig.h"

#include <memory>

// A settings object pointed at the command's target, or null after printing why not
// (`status` then holds the exit status).
std::unique_ptr<TKvReaderConfig> KvCliConnect(const TKvCliArgs& args, TKvCliContext& ctx,
                                              TKvCliTarget& target, int& status);

// Reads the reader's configuration and records the firmware version it reports, on which
// writing and the boot loader's switch depend. False when the read failed.
bool KvCliReadReader(TKvReaderConfig& config);

// The same for a target already parsed (a reader of a site).
std::unique_ptr<TKvReaderConfig> KvCliConnect(const TKvCliTarget& target, TKvCliContext& ctx, int& status);

// KvCliConnect and KvCliReadReader: the reader's configuration at hand, or null after printing
// why not, the reason worded by `what` ("reading the configuration").
std::unique_ptr<TKvReaderConfig> KvCliConnectAndRead(const TKvCliArgs& args, TKvCliContext& ctx,
                                                     TKvCliTarget& target, const char* what, int& status);
std::unique_ptr<TKvReaderConfig> KvCliConnectAndRead(const TKvCliTarget& target, TKvCliContext& ctx,
                                                     const char* what, int& status);
// The same with `ctx`'s hooks, keeping what went wrong in `said` (kvcfg's own lines) instead of
// printing it: a site command tells it as the reader's reason.
std::unique_ptr<TKvReaderConfig> KvCliReadKeepingWhy(const TKvCliTarget& target, const TKvCliContext& ctx,
                                                     const char* what, QString& said);

// Prints "<what> failed: <reason>" and returns the failure status.
int KvCliExplainFailure(TKvReaderConfig& config, const TKvCliTarget& target, TKvCliContext& ctx,
                        const char* what);
