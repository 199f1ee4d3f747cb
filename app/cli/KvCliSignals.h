// SIGINT and SIGTERM set a flag that long-running commands watch, so that they stop their
// threads and close the reader instead of dying mid-exchange. A second signal ends the program.
#pragma once

#include <atomic>

const std::atomic<bool>* KvCliWatchInterrupts();
