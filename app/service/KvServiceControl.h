// Control of a system service (the installation's workstation service): query its state,
// start it, stop it. The platform's service manager lies behind one implementation each.
#pragma once

#include <QString>

// The service states the program tells apart, numbered as the installer's texts know them.
enum class TServiceState : int {
    NotInstalled = 0, // also: not readable
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

// The service whose running state keeps the program from using a USB reader.
inline const QString KvWorkstationServiceName = QStringLiteral("KelvantoWorkstationService");

class TServiceControl {
public:
    virtual ~TServiceControl() = default;
    // Never fails: a service that cannot be reached or read is NotInstalled.
    virtual TServiceState QueryState(const QString& service) = 0;
    // True when the service ends in the running state.
    virtual bool Start(const QString& service) = 0;
    // True when the service ends in the stopped state.
    virtual bool Stop(const QString& service) = 0;
};

// Every state but "not installed" and "stopped" keeps the service in the way.
bool ServiceCountsAsRunning(TServiceState state);
// The installer's text of a state; empty for a value outside the table.
QString ServiceStateText(TServiceState state);
