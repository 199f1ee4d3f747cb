// kvcfg: the configuration program's core on the command line.
#include "KvCliCommands.h"
#include "KvCliSignals.h"
#include "KvConfFileIo.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    TKvCliContext ctx(out, err);
    ctx.configFolder = KvUserConfigFolder();
    ctx.progressBar = ::isatty(STDERR_FILENO) == 1;
    ctx.interrupted = KvCliWatchInterrupts();
    const int status = KvCliRun(app.arguments().mid(1), ctx);
    out.flush();
    err.flush();
    return status;
}
