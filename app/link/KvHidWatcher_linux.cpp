#include "KvHidWatcher.h"

#include "communication/port_information.h"
#include "communication/sysfs_roots.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

bool IsHidrawName(const std::string& name) {
    return name.rfind("hidraw", 0) == 0;
}

// Whether the HID device behind a hidraw node is one of our readers, from its HID_ID.
bool NodeIsReader(const std::string& sysRoot, const std::string& name) {
    std::ifstream uevent(sysRoot + "/class/hidraw/" + name + "/device/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3)
            return vendor == communication::default_reader_filter.vendor &&
                   product == communication::default_reader_filter.product;
    }
    return false;
}

} // namespace

struct TKvHidWatcher::Impl {
    std::function<void(bool)> onSettled;
    std::function<unsigned()> settleMs;
    int fd = -1;
    std::string sysRoot;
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
            isReader = NodeIsReader(sysRoot, name);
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
    const communication::detail::sysfs_roots roots = communication::detail::current_sysfs_roots();
    d->sysRoot = roots.sys;
    d->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0)
        return;
    if (::inotify_add_watch(d->fd, roots.dev.c_str(), IN_CREATE | IN_DELETE) < 0) {
        ::close(d->fd);
        d->fd = -1;
        return;
    }
    // Readers plugged before the start are known, so their removal is recognised.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(roots.dev, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsHidrawName(name))
            d->known[name] = NodeIsReader(d->sysRoot, name);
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
