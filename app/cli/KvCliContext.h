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
    KvCliSignalled = 128, // plus the signal's number, as shells report a program a signal ended
};

struct TKvCliContext {
    TKvCliContext(QTextStream& o, QTextStream& e) : out(o), err(e) {}

    QTextStream& out;
    QTextStream& err;
    // Folder of Config.kvf, the program's own settings (the stored face terminal password).
    QString configFolder;
    // Draw a progress bar on stderr (a terminal is attached).
    bool progressBar = false;
    // The number of the SIGINT or SIGTERM received, else 0. Commands stop at their next step.
    const std::atomic<int>* interrupted = nullptr;
    // Set by a command once its outcome can no longer be undone (a write's commit was sent):
    // an interrupt then does not turn it into a failure.
    bool outcomeFinal = false;
    std::function<void(TKvReaderConfig&)> prepareConfig;
    std::function<void(TBoot&)> prepareBoot;
    // The workstation service's manager; null means systemd on the system bus.
    std::shared_ptr<TServiceControl> service;

    // Prints "kvcfg: <message>" on stderr and returns `status`.
    int Fail(int status, const QString& message) const {
        err << "kvcfg: " << message << Qt::endl;
        return status;
    }
    // The settings and hooks of `from`, for a run of one reader that prints to streams of its own.
    void TakeHooksFrom(const TKvCliContext& from) {
        configFolder = from.configFolder;
        interrupted = from.interrupted;
        prepareConfig = from.prepareConfig;
        prepareBoot = from.prepareBoot;
        service = from.service;
    }
    bool Interrupted() const { return interrupted && interrupted->load() != 0; }
    // Prints "kvcfg: interrupted" and returns the status of a command ended by the signal.
    int Interruption() const {
        return Fail(KvCliSignalled + interrupted->load(), QStringLiteral("interrupted"));
    }
};
