// Watches HID device nodes come and go, so the reader list can follow the plugging.
#pragma once

#include <functional>
#include <memory>

class TKvHidWatcher {
public:
    // onSettled runs on the event loop of the creating thread, settleMs() after a HID node
    // appeared or disappeared; isReader tells whether the node belongs to one of our readers.
    TKvHidWatcher(std::function<void(bool isReader)> onSettled, std::function<unsigned()> settleMs);
    ~TKvHidWatcher();
    TKvHidWatcher(const TKvHidWatcher&) = delete;
    TKvHidWatcher& operator=(const TKvHidWatcher&) = delete;

    // False when the platform offers no way to watch.
    bool Active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
