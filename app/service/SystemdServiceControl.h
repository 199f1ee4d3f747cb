// Service control through systemd's D-Bus interface (org.freedesktop.systemd1): a service
// is the unit "<name>.service". Starting and stopping wait for the unit to settle, keeping
// the caller's event loop running between state polls.
#pragma once

#include <chrono>

#include <QDBusConnection>

#include "KvServiceControl.h"

class TSystemdServiceControl final : public TServiceControl {
public:
    // How long a start or stop may take, and the pause between state polls.
    static constexpr std::chrono::milliseconds DefaultWaitLimit{60000};
    static constexpr std::chrono::milliseconds DefaultPollInterval{100};

    // The system bus by default; tests pass a private bus with a stand-in systemd.
    explicit TSystemdServiceControl(QDBusConnection bus = QDBusConnection::systemBus(),
                                    std::chrono::milliseconds waitLimit = DefaultWaitLimit,
                                    std::chrono::milliseconds pollInterval = DefaultPollInterval);

    TServiceState QueryState(const QString& service) override;
    bool Start(const QString& service) override;
    bool Stop(const QString& service) override;

private:
    bool SendJob(const char* method, const QString& service);
    // Polls until the state is `wanted`, the unit settles elsewhere, or the limit passes.
    bool WaitFor(const QString& service, TServiceState wanted, TServiceState pending);

    QDBusConnection bus_;
    std::chrono::milliseconds waitLimit_;
    std::chrono::milliseconds pollInterval_;
};
