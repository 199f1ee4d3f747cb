// A pause during which the event loop keeps running, so the window repaints and takes (or
// refuses) clicks while a device or the service settles.
#pragma once

#include <QEventLoop>
#include <QTimer>

inline void PauseWithEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
