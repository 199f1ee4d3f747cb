// The command line of a kvcfg command: its options and positional arguments, read by the
// option table parser that kvsim shares.
#pragma once

#include "CommandLineOptions.h"

using TKvCliOption = TCommandLineOption;
using TKvCliArgs = TCommandLineArgs;
