#include "KvHidWatcher.h"

#include "communication/enumerate_ports.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <filesystem>
#include <map>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

bool IsHidrawName(const std::string& name) {
    return name.rfind("hidraw", 0) == 0;
}

} // namespace

struct TKvHidWatcher::Impl {
    std::function<void(bool)> onSettled;
    std::function<unsigned()> settleMs;
    int fd = -1;
    std::map<std::string, bool> known; // node name -> reader; a removed node's sysfs entry is gone
    QObject context;
    std::unique_ptr<QSocketNotifier> notifier;

    void Drain() {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                const std::string name = ev->len > 0 ? std::string(ev->name) : std::string();
                if (IsHidrawName(name))
                    Changed(name, (ev->mask & IN_CREATE) != 0);
            }
        }
    }

    void Changed(const std::string& name, bool created) {
        bool isReader = false;
        if (created) {
            isReader = communication::hid_node_is_reader(name);
            known[name] = isReader;
        } else if (auto it = known.find(name); it != known.end()) {
            isReader = it->second;
            known.erase(it);
        }
        QTimer::singleShot(static_cast<int>(settleMs()), &context, [this, isReader] { onSettled(isReader); });
    }
};

TKvHidWatcher::TKvHidWatcher(std::function<void(bool)> onSettled, std::function<unsigned()> settleMs)
    : d(std::make_unique<Impl>()) {
    d->onSettled = std::move(onSettled);
    d->settleMs = std::move(settleMs);
    const std::string nodeDir = communication::hid_node_directory();
    d->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0)
        return;
    if (::inotify_add_watch(d->fd, nodeDir.c_str(), IN_CREATE | IN_DELETE) < 0) {
        ::close(d->fd);
        d->fd = -1;
        return;
    }
    // Readers plugged before the start are known, so their removal is recognised.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(nodeDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsHidrawName(name))
            d->known[name] = communication::hid_node_is_reader(name);
    }
    d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, &d->context, [this] { d->Drain(); });
}

TKvHidWatcher::~TKvHidWatcher() {
    d->notifier.reset();
    if (d->fd >= 0)
        ::close(d->fd);
}

bool TKvHidWatcher::Active() const {
    return d->fd >= 0;
}
