// A private D-Bus bus (its own dbus-daemon) with a stand-in for systemd's manager: units load,
// report their load and active states, and start and stop through the pending state to where
// the test says.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

struct fake_unit {
    // "not-found" is a unit that is not installed.
    QString load = QStringLiteral("loaded");
    QString active = QStringLiteral("inactive");
    // Where a start or stop job ends; empty: the job never finishes.
    QString start_ends = QStringLiteral("active");
    QString stop_ends = QStringLiteral("inactive");
    // Jobs asked of the unit.
    int starts = 0;
    int stops = 0;
};

class fake_systemd_object;

class fake_systemd {
public:
    fake_systemd();
    ~fake_systemd();
    fake_systemd(const fake_systemd&) = delete;
    fake_systemd& operator=(const fake_systemd&) = delete;

    bool running() const { return !address_.isEmpty(); }
    // Puts systemd's manager on the bus; without it the bus has no systemd.
    bool publish();
    // A connection of a client to the private bus, closed with the fixture.
    QDBusConnection client(const QString& name);

    // Adds or replaces a unit; a name never set loads as "not-found". Allowed while published.
    void set_unit(const QString& name, const fake_unit& unit);
    // The unit as it is now.
    fake_unit unit(const QString& name) const;

private:
    QProcess daemon_;
    QString address_;
    QThread thread_;
    QStringList clients_;
    std::unique_ptr<fake_systemd_object> object_;
};
