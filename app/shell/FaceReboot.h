// Rebooting a face terminal's built-in reader or the whole terminal from the main window.
#pragma once

#include <QString>

class TKvFaceDriver;

// Time the terminal is given between stopping and starting its card reading.
inline constexpr int FaceReaderRestartMs = 1000;

// Stops and starts the terminal's card reading, which restarts its reader; the start is
// tried a second time when the first fails. True once the card reading runs again.
bool RebootFaceReader(TKvFaceDriver& driver, const QString& ip, const QString& pass,
                      int pauseMs = FaceReaderRestartMs);
bool RebootFaceTerminal(TKvFaceDriver& driver, const QString& ip, const QString& pass);
