// How a systemd unit's load and active states map to the program's service states.
#pragma once

#include <QString>

#include "KvServiceControl.h"

// `loadState` "not-found" (or empty: the unit could not be read) is NotInstalled; else by
// `activeState`: inactive and failed are Stopped, activating StartPending, deactivating
// StopPending, active and reloading Running; anything else NotInstalled.
TServiceState ServiceStateOfUnit(const QString& loadState, const QString& activeState);

// The unit name of a service: "<name>.service" unless it already names a unit.
QString SystemdUnitName(const QString& service);
