// The workstation service as the window sees it: its state text and running flag, start
// and stop. Every call goes through one service control; an empty machine is this one.
#pragma once

#include "KvServiceControl.h"

#include <QString>

#include <memory>

// The service control the functions below use; systemd on the system bus unless replaced.
void SetServiceControl(std::shared_ptr<TServiceControl> control);
std::shared_ptr<TServiceControl> CurrentServiceControl();

// The running flag of the state; `text` receives the state text (kept as it was for a state
// without one). A machine other than this one cannot be reached: "not installed".
bool ServiceStatusText(const QString& machine, const QString& service, QString& text);
// True when the service ends in the running state.
bool ServiceStart(const QString& machine, const QString& service);
// True when the service ends in the stopped state.
bool ServiceStop(const QString& machine, const QString& service);
