#include "fake_systemd.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>

namespace {

// How long a fake job stays pending before it settles.
constexpr int JobPendingMs = 30;

QString UnitPath(const QString& name) {
    QString path = QStringLiteral("/org/freedesktop/systemd1/unit/");
    for (const QChar c : name)
        path += c.isLetterOrNumber() ? QString(c)
                                     : QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return path;
}

} // namespace

QDBusObjectPath TFakeManager::LoadUnit(const QString& name) {
    return QDBusObjectPath(units.contains(name) ? UnitPath(name)
                                                : QStringLiteral("/org/freedesktop/systemd1/unit/none"));
}

QDBusObjectPath TFakeManager::Job(const QString& name, const char* pending, QString TFakeUnit::*ends) {
    TFakeUnit* unit = units.value(name);
    if (unit == nullptr) {
        // The job cannot be made, as systemd answers for an unknown unit.
        sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                       QStringLiteral("Unit not found."));
        return {};
    }
    unit->active = QString::fromLatin1(pending);
    const QString end = unit->*ends;
    if (!end.isEmpty())
        QTimer::singleShot(JobPendingMs, unit, [unit, end] { unit->active = end; });
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
}

QDBusObjectPath TFakeManager::StartUnit(const QString& name, const QString&) {
    return Job(name, "activating", &TFakeUnit::startEnds);
}

QDBusObjectPath TFakeManager::StopUnit(const QString& name, const QString&) {
    return Job(name, "deactivating", &TFakeUnit::stopEnds);
}

TFakeSystemd::TFakeSystemd() {
    manager_.notFound.load = QStringLiteral("not-found");
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000))
        return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

TFakeSystemd::~TFakeSystemd() {
    thread_.quit();
    thread_.wait();
    if (serverBus_.isConnected())
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-systemd"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-systemd-client"));
    qDeleteAll(units_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

TFakeUnit& TFakeSystemd::AddUnit(const QString& name) {
    auto* unit = new TFakeUnit;
    units_ << unit;
    manager_.units.insert(name, unit);
    return *unit;
}

void TFakeSystemd::Serve() {
    serverBus_ = QDBusConnection::connectToBus(address_, QStringLiteral("fake-systemd"));
    manager_.moveToThread(&thread_);
    manager_.notFound.moveToThread(&thread_);
    const auto options = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
    serverBus_.registerObject(QStringLiteral("/org/freedesktop/systemd1"), &manager_, options);
    serverBus_.registerObject(QStringLiteral("/org/freedesktop/systemd1/unit/none"), &manager_.notFound,
                              options);
    for (auto it = manager_.units.begin(); it != manager_.units.end(); ++it) {
        it.value()->moveToThread(&thread_);
        serverBus_.registerObject(UnitPath(it.key()), it.value(), options);
    }
    serverBus_.registerService(QStringLiteral("org.freedesktop.systemd1"));
    thread_.start();
}

QDBusConnection TFakeSystemd::ClientBus() {
    return QDBusConnection::connectToBus(address_, QStringLiteral("fake-systemd-client"));
}
