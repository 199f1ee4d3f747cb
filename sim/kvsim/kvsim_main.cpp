// kvsim: the simulators as a program, for trying the tools without hardware.
#include "kvsim_options.h"
#include "kvsim_world.h"
#include "stop_signals.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
    // argv[0], the program name, is left out, so args holds only what the user typed.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Hidden: the build makes the installed completion script with it.
    if (args == std::vector<std::string>{"--completion", "bash"}) {
        std::fputs(kvsim::completion_script().c_str(), stdout);
        return 0;
    }
    const auto parsed = kvsim::parse_options(args);
    // Parse errors exit with status 2 and print the usage after the message on stderr; help exits
    // with 0 on stdout. Both happen before any Qt object exists.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "kvsim: %s\n\n%s", parsed.error.c_str(), kvsim::usage_text());
        return 2;
    }
    if (parsed.opts.help) {
        std::fputs(kvsim::usage_text(), stdout);
        return 0;
    }

    // The application object must exist before the stop-signal handlers are installed and before
    // the world creates its simulators.
    QCoreApplication app(argc, argv);
    if (!kvsim::quit_on_stop_signals(&app)) {
        std::perror("kvsim: signal handlers");
        return 1;
    }
    // Created before anything is simulated: a trace asked for is never silently missing.
    std::unique_ptr<kv::trace::capture_file> capture;
    // capture is declared before sim, so it is destroyed after the world that writes into it. A
    // file that cannot be created ends the program with status 2, like a bad option.
    if (!parsed.opts.trace_path.empty()) {
        try {
            capture =
                std::make_unique<kv::trace::capture_file>(parsed.opts.trace_path, parsed.opts.trace_secrets);
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "kvsim: cannot create the trace file %s: %s\n",
                         parsed.opts.trace_path.c_str(), e.code().message().c_str());
            return 2;
        }
    }
    kvsim::world sim(parsed.opts);
    if (capture)
        sim.trace_to(*capture);
    // Each line's path is printed so that a caller reading stdout can open the pseudo-terminals.
    for (int line = 0; line < sim.line_count(); ++line)
        std::printf("line %s\n", sim.line_path(line).c_str());
    if (parsed.opts.face) {
        // With face port 0 this fails only if no port can be bound, and face_address() reports the
        // port that was chosen.
        if (!sim.start_face()) {
            std::fprintf(stderr, "kvsim: cannot listen on 127.0.0.1:%u\n", unsigned{parsed.opts.face_port});
            return 1;
        }
        std::printf("face %s\n", sim.face_address().toStdString().c_str());
    }
    std::printf("ready\n");
    // When stdout is a pipe the C library buffers it fully, so the flush lets a parent waiting for
    // 'ready' see the earlier lines at once.
    std::fflush(stdout);
    // exec() returns once a stop signal quits the application; its status becomes the program's
    // exit status.
    const int status = app.exec();
    std::printf("stopped\n");
    return status;
}
