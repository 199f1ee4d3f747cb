// Runs the window's device operations off the UI thread, one at a time. The window waits for
// each in a local event loop, so it repaints, its clock ticks and its clicks are answered (the
// conflicting ones refused) while a slow reader answers.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>

class TDeviceTask : public QObject {
    Q_OBJECT
public:
    explicit TDeviceTask(QObject* parent = nullptr) : QObject(parent) {}

    // Runs `work` on a thread of its own and returns once it has ended; events are processed
    // meanwhile. `work` must not touch widgets.
    void Run(const std::function<void()>& work);
    bool Running() const { return FRunning; }

    // The operation under way is asked to stop at its next step; cleared when the next one starts.
    void RequestCancel() { FCancel = true; }
    bool CancelRequested() const { return FCancel; }

signals:
    // An operation began (true) or ended (false).
    void RunningChanged(bool running);

private:
    bool FRunning = false;
    std::atomic<bool> FCancel{false};
};
