#include "fake_systemd.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaObject>

#include <mutex>

namespace {

const QString Service = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString UnitPath =
    QStringLiteral("/org/freedesktop/systemd1/unit/KelvantoWorkstationService_2eservice");
const QString UnitName = QStringLiteral("KelvantoWorkstationService.service");

} // namespace

// Lives on its own thread, so that a client blocked in a call on the test's thread is served.
class fake_systemd_object : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(mutex);
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.path() == ManagerPath && member == QLatin1String("LoadUnit")) {
            if (args.value(0).toString() != UnitName)
                return connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), {}));
            return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(UnitPath))));
        }
        if (message.path() == ManagerPath &&
            (member == QLatin1String("StartUnit") || member == QLatin1String("StopUnit"))) {
            if (load_state != QLatin1String("loaded"))
                return connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), {}));
            const bool start = member == QLatin1String("StartUnit");
            (start ? starts : stops)++;
            active_state = start ? QStringLiteral("active") : QStringLiteral("inactive");
            return connection.send(message.createReply(
                QVariant::fromValue(QDBusObjectPath(ManagerPath + QStringLiteral("/job/1")))));
        }
        if (message.path() == UnitPath && member == QLatin1String("Get")) {
            const QString property = args.value(1).toString();
            QString value;
            if (property == QLatin1String("LoadState"))
                value = load_state;
            else if (property == QLatin1String("ActiveState"))
                value = active_state;
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        return false;
    }

    std::mutex mutex;
    QString load_state = QStringLiteral("loaded");
    QString active_state = QStringLiteral("inactive");
    int starts = 0;
    int stops = 0;
};

fake_systemd::fake_systemd() : object_(std::make_unique<fake_systemd_object>()) {
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000))
        return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

fake_systemd::~fake_systemd() {
    if (thread_.isRunning()) {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-systemd"));
        thread_.quit();
        thread_.wait();
    }
    daemon_.kill();
    daemon_.waitForFinished(5000);
}

bool fake_systemd::publish() {
    // Calls reach the object on its own thread, never the test's, which may be waiting for them.
    object_->moveToThread(&thread_);
    thread_.start();
    bool published = false;
    QMetaObject::invokeMethod(
        object_.get(),
        [this, &published] {
            QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("fake-systemd"));
            published = bus.isConnected() && bus.registerService(Service) &&
                        bus.registerVirtualObject(ManagerPath, object_.get(), QDBusConnection::SubPath);
        },
        Qt::BlockingQueuedConnection);
    return published;
}

QDBusConnection fake_systemd::client(const QString& name) const {
    return QDBusConnection::connectToBus(address_, name);
}

void fake_systemd::set_unit(const QString& loadState, const QString& activeState) {
    std::lock_guard lock(object_->mutex);
    object_->load_state = loadState;
    object_->active_state = activeState;
}

QString fake_systemd::active_state() const {
    std::lock_guard lock(object_->mutex);
    return object_->active_state;
}

int fake_systemd::start_jobs() const {
    std::lock_guard lock(object_->mutex);
    return object_->starts;
}

int fake_systemd::stop_jobs() const {
    std::lock_guard lock(object_->mutex);
    return object_->stops;
}
