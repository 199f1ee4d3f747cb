// The commands of kvcfg. Each takes the arguments after its name and returns the exit status.
#pragma once

#include "KvCliContext.h"

#include <QStringList>

#include <vector>

int KvCliDevices(const QStringList& args, TKvCliContext& ctx);
int KvCliRead(const QStringList& args, TKvCliContext& ctx);
int KvCliWrite(const QStringList& args, TKvCliContext& ctx);
int KvCliReset(const QStringList& args, TKvCliContext& ctx);
int KvCliFace(const QStringList& args, TKvCliContext& ctx);
int KvCliFirmware(const QStringList& args, TKvCliContext& ctx);
int KvCliCards(const QStringList& args, TKvCliContext& ctx);
int KvCliEmit(const QStringList& args, TKvCliContext& ctx);
int KvCliSdk(const QStringList& args, TKvCliContext& ctx);
int KvCliService(const QStringList& args, TKvCliContext& ctx);

// Runs kvcfg with `args` (without the program name).
int KvCliRun(const QStringList& args, TKvCliContext& ctx);

// Parses a command's arguments; prints its help (status 0) or the usage error (status 2).
// Returns -1 when the command should go on.
int KvCliParseCommand(const QStringList& args, TKvCliContext& ctx, const QString& help,
                      const std::vector<struct TKvCliOptionSpec>& options, int positionals,
                      class TKvCliArgs& parsed);
