// SIGINT and SIGTERM set a flag, the signal's number, that commands watch, so that they stop
// their threads and close the reader instead of dying mid-exchange. A second signal ends the
// program at once.
#pragma once

#include <atomic>

const std::atomic<int>* KvCliWatchInterrupts();
