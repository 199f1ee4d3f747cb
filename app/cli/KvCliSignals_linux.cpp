#include "KvCliSignals.h"

#include <csignal>

namespace {

std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Handle(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

extern "C" void OnInterrupt(int signal) {
    interrupted.store(signal);
    // Either signal ends the program at once from now on.
    Handle(SIG_DFL);
}

} // namespace

const std::atomic<int>* KvCliWatchInterrupts() {
    Handle(OnInterrupt);
    return &interrupted;
}
