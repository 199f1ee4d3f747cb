// Turns SIGINT and SIGTERM into a quit of the Qt event loop, so that the simulators stop
// through their destructors instead of dying mid-frame.
#pragma once

#include <QObject>

namespace kvsim {

// Installs the handlers; the application quits with status 0 on either signal.
// Returns false when the handlers could not be installed.
bool quit_on_stop_signals(QObject* parent);

} // namespace kvsim
