// What every kvcfg command gets: where to print, and the hooks through which tests shorten
// the link's fixed waits.
#pragma once

#include <QString>
#include <QTextStream>

#include <atomic>
#include <functional>
#include <memory>

class TKvReaderConfig;
class TBoot;
class TServiceControl;

enum KvCliStatus : int {
    KvCliOk = 0,
    KvCliFailed = 1, // the reader or terminal refused or did not answer
    KvCliUsage = 2,
};

struct TKvCliContext {
    TKvCliContext(QTextStream& o, QTextStream& e) : out(o), err(e) {}

    QTextStream& out;
    QTextStream& err;
    // Folder of Config.kvf, the program's own settings (the stored face terminal password).
    QString configFolder;
    // Draw a progress bar on stderr (a terminal is attached).
    bool progressBar = false;
    // Set by SIGINT or SIGTERM; commands that run until interrupted watch it.
    const std::atomic<bool>* interrupted = nullptr;
    std::function<void(TKvReaderConfig&)> prepareConfig;
    std::function<void(TBoot&)> prepareBoot;
    // The workstation service's manager; null means systemd on the system bus.
    std::shared_ptr<TServiceControl> service;

    // Prints "kvcfg: <message>" on stderr and returns `status`.
    int Fail(int status, const QString& message) const {
        err << "kvcfg: " << message << Qt::endl;
        return status;
    }
    bool Interrupted() const { return interrupted && interrupted->load(); }
};
