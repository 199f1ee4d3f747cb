#include "SystemdServiceControl.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

#include "SystemdUnitState.h"

namespace {

const QString SystemdService = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString UnitProperty(const QDBusConnection& bus, const QString& path, const QString& name) {
    auto call =
        QDBusMessage::createMethodCall(SystemdService, path, PropertiesInterface, QStringLiteral("Get"));
    call << UnitInterface << name;
    const QDBusReply<QDBusVariant> reply = bus.call(call);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

} // namespace

TSystemdServiceControl::TSystemdServiceControl(QDBusConnection bus, std::chrono::milliseconds waitLimit,
                                               std::chrono::milliseconds pollInterval)
    : bus_(std::move(bus)), waitLimit_(waitLimit), pollInterval_(pollInterval) {}

TServiceState TSystemdServiceControl::QueryState(const QString& service) {
    if (!bus_.isConnected())
        return TServiceState::NotInstalled;
    auto load = QDBusMessage::createMethodCall(SystemdService, ManagerPath, ManagerInterface,
                                               QStringLiteral("LoadUnit"));
    load << SystemdUnitName(service);
    const QDBusReply<QDBusObjectPath> unit = bus_.call(load);
    if (!unit.isValid())
        return TServiceState::NotInstalled;
    const QString path = unit.value().path();
    return ServiceStateOfUnit(UnitProperty(bus_, path, QStringLiteral("LoadState")),
                              UnitProperty(bus_, path, QStringLiteral("ActiveState")));
}

bool TSystemdServiceControl::SendJob(const char* method, const QString& service) {
    if (!bus_.isConnected() || QueryState(service) == TServiceState::NotInstalled)
        return false;
    auto call = QDBusMessage::createMethodCall(SystemdService, ManagerPath, ManagerInterface,
                                               QString::fromLatin1(method));
    call << SystemdUnitName(service) << QStringLiteral("replace");
    const QDBusReply<QDBusObjectPath> job = bus_.call(call);
    return job.isValid();
}

bool TSystemdServiceControl::WaitFor(const QString& service, TServiceState wanted, TServiceState pending) {
    QElapsedTimer elapsed;
    elapsed.start();
    bool seenPending = false;
    for (;;) {
        const auto state = QueryState(service);
        if (state == wanted)
            return true;
        if (state == pending)
            seenPending = true;
        // The job ran and the unit settled in another state (a start that failed).
        else if (seenPending || state == TServiceState::NotInstalled)
            return false;
        if (elapsed.elapsed() >= waitLimit_.count())
            return false;
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(pollInterval_.count()));
    }
}

bool TSystemdServiceControl::Start(const QString& service) {
    return SendJob("StartUnit", service) &&
           WaitFor(service, TServiceState::Running, TServiceState::StartPending);
}

bool TSystemdServiceControl::Stop(const QString& service) {
    return SendJob("StopUnit", service) &&
           WaitFor(service, TServiceState::Stopped, TServiceState::StopPending);
}
