#include "fake_systemd.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMetaObject>
#include <QTimer>

#include <mutex>

namespace {

const QString Service = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString UnitPrefix = QStringLiteral("/org/freedesktop/systemd1/unit/");
// Where systemd puts a unit it cannot find.
const QString NotFoundPath = UnitPrefix + QStringLiteral("none");
const QString BusName = QStringLiteral("fake-systemd");

// How long a job stays pending before the unit settles.
constexpr int JobPendingMs = 30;

QString UnitPath(const QString& name) {
    QString path = UnitPrefix;
    for (const QChar c : name)
        path += c.isLetterOrNumber() ? QString(c)
                                     : QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return path;
}

} // namespace

// Lives on the fixture's own thread, so that a client blocked in a call on the test's thread is served.
class fake_systemd_object : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(mutex);
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.path() == ManagerPath && member == QLatin1String("LoadUnit")) {
            const QString name = args.value(0).toString();
            const QString path = units.contains(name) ? UnitPath(name) : NotFoundPath;
            return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        }
        if (message.path() == ManagerPath &&
            (member == QLatin1String("StartUnit") || member == QLatin1String("StopUnit"))) {
            const QString name = args.value(0).toString();
            const auto found = units.find(name);
            if (found == units.end() || found->load != QLatin1String("loaded"))
                return connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                             QStringLiteral("Unit not found.")));
            const bool start = member == QLatin1String("StartUnit");
            (start ? found->starts : found->stops)++;
            found->active = start ? QStringLiteral("activating") : QStringLiteral("deactivating");
            const QString ends = start ? found->start_ends : found->stop_ends;
            if (!ends.isEmpty())
                QTimer::singleShot(JobPendingMs, this, [this, name, ends] {
                    std::lock_guard settle(mutex);
                    if (units.contains(name))
                        units[name].active = ends;
                });
            return connection.send(message.createReply(
                QVariant::fromValue(QDBusObjectPath(ManagerPath + QStringLiteral("/job/1")))));
        }
        if (message.path().startsWith(UnitPrefix) && member == QLatin1String("Get")) {
            fake_unit unit;
            unit.load = QStringLiteral("not-found");
            for (auto it = units.cbegin(); it != units.cend(); ++it)
                if (UnitPath(it.key()) == message.path())
                    unit = it.value();
            const QString property = args.value(1).toString();
            QString value;
            if (property == QLatin1String("LoadState"))
                value = unit.load;
            else if (property == QLatin1String("ActiveState"))
                value = unit.active;
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        return false;
    }

    mutable std::mutex mutex;
    QMap<QString, fake_unit> units;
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
    for (const QString& name : clients_)
        QDBusConnection::disconnectFromBus(name);
    if (thread_.isRunning()) {
        QDBusConnection::disconnectFromBus(BusName);
        thread_.quit();
        thread_.wait();
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

bool fake_systemd::publish() {
    // Calls reach the object on its own thread, never the test's, which may be waiting for them.
    object_->moveToThread(&thread_);
    thread_.start();
    bool published = false;
    QMetaObject::invokeMethod(
        object_.get(),
        [this, &published] {
            QDBusConnection bus = QDBusConnection::connectToBus(address_, BusName);
            published = bus.isConnected() && bus.registerService(Service) &&
                        bus.registerVirtualObject(ManagerPath, object_.get(), QDBusConnection::SubPath);
        },
        Qt::BlockingQueuedConnection);
    return published;
}

QDBusConnection fake_systemd::client(const QString& name) {
    if (!clients_.contains(name))
        clients_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

void fake_systemd::set_unit(const QString& name, const fake_unit& unit) {
    std::lock_guard lock(object_->mutex);
    object_->units.insert(name, unit);
}

fake_unit fake_systemd::unit(const QString& name) const {
    std::lock_guard lock(object_->mutex);
    fake_unit absent;
    absent.load = QStringLiteral("not-found");
    return object_->units.value(name, absent);
}
