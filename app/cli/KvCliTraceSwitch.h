// --trace FILE and --trace-secrets, taken by every kvcfg command: the frames of the direct link
// and the firmware loader go into a capture for the command's whole run.
#pragma once

#include "KvCliArgs.h"

#include <QString>

#include <vector>

std::vector<TKvCliOption> KvCliTraceOptions();
extern const char* const KvCliTraceHelp;

// Switches the program's frame trace on for the command while it lives, off again when it ends.
class TKvCliTraceScope {
public:
    TKvCliTraceScope() = default;
    ~TKvCliTraceScope();
    TKvCliTraceScope(const TKvCliTraceScope&) = delete;
    TKvCliTraceScope& operator=(const TKvCliTraceScope&) = delete;

    // Starts the trace that `args` asks for, if any. False with the reason when the file cannot
    // be created or --trace-secrets comes without --trace.
    bool Start(const TKvCliArgs& args, QString& error);

private:
    bool FStarted = false;
};
