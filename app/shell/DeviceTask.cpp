#include "DeviceTask.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void TDeviceTask::Run(const std::function<void()>& work) {
    FCancel = false;
    FRunning = true;
    emit RunningChanged(true);
    std::unique_ptr<QThread> thread(QThread::create([&work] {
        try {
            work();
        } catch (const std::exception&) {
            // the operations report their failures themselves
        }
    }));
    QEventLoop loop;
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // The finished signal comes after everything the operation posted to this thread.
    loop.exec();
    thread->wait();
    FRunning = false;
    emit RunningChanged(false);
}
