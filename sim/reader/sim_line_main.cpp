// kvsim_line: simulated readers on a pseudo-terminal, for a program in another process that
// opens the line as its serial port (the Windows build's serial tests under Wine).
#include "reader/line_commands.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: kvsim_line [--link PATH] [--addresses A[,B...]]\n"
    "Serves readers (addresses 0-3, default 1) on a pseudo-terminal and prints its path.\n"
    "--link PATH  a symbolic link to the line, removed at exit\n"
    "Stops on SIGTERM, SIGINT or SIGHUP, and when a pipe on standard input closes.\n"
    "Commands on such a pipe, one a line, each answered \"ok\" or \"error: ...\":\n"
    "  card ADDRESS FAMILY [UID]  a card in the field: classic-1k, classic-4k, plus-4k,\n"
    "                             desfire (UID in hex, 4 or 7 bytes), or none\n"
    "  pins ADDRESS VALUE         input pins reported by the status poll (0-255)\n";

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void on_stop_signal(int) {
    stop_requested = 1;
}

bool parse_addresses(const std::string& text, std::vector<std::uint8_t>& addresses) {
    addresses.clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (item.size() != 1 || item[0] < '0' || item[0] > '3')
            return false;
        addresses.push_back(static_cast<std::uint8_t>(item[0] - '0'));
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

// Standard input is watched only when it is a pipe or socket: a terminal or /dev/null
// (a background job's) never tells that the caller went away.
bool stdin_is_a_pipe() {
    struct stat info {};
    return ::fstat(STDIN_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// Blocks the stop signals (before any thread starts, so that they all inherit it) and
// installs their handler; returns the mask to wait with, in which they are open.
sigset_t block_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&stops, signal);
    }
    sigset_t waiting;
    ::pthread_sigmask(SIG_BLOCK, &stops, &waiting);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&waiting, signal);
    return waiting;
}

// Runs every complete line of `pending` as a command and prints its answer.
void run_commands(kvsim::simulated_bus& bus, std::string& pending) {
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string answer = kvsim::run_line_command(bus, pending.substr(0, end));
        pending.erase(0, end + 1);
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
}

void serve_until_stopped(const sigset_t& waiting, kvsim::simulated_bus& bus) {
    const bool watch_stdin = stdin_is_a_pipe();
    std::string pending;
    while (stop_requested == 0) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::ppoll(&input, watch_stdin ? 1 : 0, nullptr, &waiting);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0) {
            char bytes[256];
            const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (got <= 0)
                return;
            pending.append(bytes, static_cast<std::size_t>(got));
            run_commands(bus, pending);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string link;
    std::vector<std::uint8_t> addresses{1};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        const bool has_value = i + 1 < argc;
        if (option == "--link" && has_value) {
            link = argv[++i];
        } else if (option == "--addresses" && has_value && parse_addresses(argv[i + 1], addresses)) {
            ++i;
        } else {
            std::fprintf(stderr, "kvsim_line: bad argument '%s'\n%s", option.c_str(), usage);
            return 2;
        }
    }

    const sigset_t waiting = block_stop_signals();
    kvsim::simulated_bus bus;
    // Serial numbers follow the address, so a test can tell which reader answered.
    for (const auto address : addresses)
        bus.attach(address).identity().serial += address;
    kvsim::pty_reader line(bus);

    if (!link.empty()) {
        // A link left by an earlier run that was killed is replaced; anything else is not.
        struct stat old {};
        if (::lstat(link.c_str(), &old) == 0 && S_ISLNK(old.st_mode))
            ::unlink(link.c_str());
        if (::symlink(line.path().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "kvsim_line: cannot link '%s': %s\n", link.c_str(), std::strerror(errno));
            return 2;
        }
    }
    std::printf("%s\n", line.path().c_str());
    std::fflush(stdout);

    serve_until_stopped(waiting, bus);
    if (!link.empty())
        ::unlink(link.c_str());
    return 0;
}
