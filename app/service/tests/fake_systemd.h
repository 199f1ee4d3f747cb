// A stand-in for systemd's manager on a private bus: units with a load and an active state,
// and start and stop jobs that pass through the pending state to where the test says.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QThread>

class TFakeUnit : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString LoadState READ LoadState)
    Q_PROPERTY(QString ActiveState READ ActiveState)
public:
    QString load = QStringLiteral("loaded");
    QString active = QStringLiteral("inactive");
    // Where a start or stop job ends; empty: the job never finishes.
    QString startEnds = QStringLiteral("active");
    QString stopEnds = QStringLiteral("inactive");

    QString LoadState() const { return load; }
    QString ActiveState() const { return active; }
};

class TFakeManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    // Units by name; a name not listed loads as "not-found".
    QMap<QString, TFakeUnit*> units;
    TFakeUnit notFound;

public slots:
    QDBusObjectPath LoadUnit(const QString& name);
    QDBusObjectPath StartUnit(const QString& name, const QString& mode);
    QDBusObjectPath StopUnit(const QString& name, const QString& mode);

private:
    QDBusObjectPath Job(const QString& name, const char* pending, QString TFakeUnit::*ends);
};

// A private dbus-daemon and the stand-in manager served from a thread of its own.
class TFakeSystemd {
public:
    TFakeSystemd();
    ~TFakeSystemd();
    bool Running() const { return !address_.isEmpty(); }
    // A unit to serve, in its initial state; call before Serve().
    TFakeUnit& AddUnit(const QString& name);
    void Serve();
    QDBusConnection ClientBus();

private:
    QProcess daemon_;
    QString address_;
    QThread thread_;
    TFakeManager manager_;
    QList<TFakeUnit*> units_;
    QDBusConnection serverBus_{QString()};
};
