// `kvcfg --completion bash`: the bash completion script made from kvcfg's command table.
#pragma once

#include "KvCliContext.h"

#include <QStringList>

// Prints the script for the shell named in `args` ("bash", the only one); a usage error otherwise.
int KvCliPrintCompletion(const QStringList& args, TKvCliContext& ctx);
