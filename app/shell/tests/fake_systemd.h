// A private D-Bus bus (its own dbus-daemon) with a stand-in for systemd's manager: units
// load, report their load and active states, and start and stop on request.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QThread>

#include <memory>

class fake_systemd_object;

class fake_systemd {
public:
    fake_systemd();
    ~fake_systemd();

    bool running() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // Puts systemd's manager on the bus; without it the bus has no systemd.
    bool publish();
    // A fresh connection of a client to the private bus.
    QDBusConnection client(const QString& name) const;

    // The unit's states; a load state "not-found" is a unit that is not installed.
    void set_unit(const QString& loadState, const QString& activeState);
    QString active_state() const;
    int start_jobs() const;
    int stop_jobs() const;

private:
    QProcess daemon_;
    QString address_;
    QThread thread_;
    std::unique_ptr<fake_systemd_object> object_;
};
