#include "FirstHinstance.h"

#include "CurrentUser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// How long a later instance waits for the first to take its request.
constexpr int ConnectWaitMs = 1000;
constexpr char ActivateRequest[] = "activate\n";

} // namespace

TFirstInstance::TFirstInstance(QObject* parent) : QObject(parent) {}

TFirstInstance::~TFirstInstance() = default;

QString TFirstInstance::InstanceName(int mode) {
    const QString path = QCoreApplication::applicationFilePath();
    QString base;
    if (mode == 1)
        base = QFileInfo(path).fileName();
    else if (mode == 0)
        base = QString(path).replace(QLatin1Char('/'), QLatin1Char('_')); // a name, not a socket path
    else
        return {};
    return base + QLatin1Char('-') + KvCurrentUserName();
}

bool TFirstInstance::CheckPrevInstance(int mode) {
    const QString name = InstanceName(mode);
    return !name.isEmpty() && CheckPrevInstanceNamed(name);
}

namespace {

bool AskFirstInstance(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (!probe.waitForConnected(ConnectWaitMs))
        return false;
    probe.write(ActivateRequest);
    probe.waitForBytesWritten(ConnectWaitMs);
    probe.disconnectFromServer();
    return true;
}

} // namespace

bool TFirstInstance::CheckPrevInstanceNamed(const QString& name) {
    if (AskFirstInstance(name))
        return true;

    server_ = new QLocalServer(this);
    // Only this user may knock.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // Either an instance started at the same moment, or one that crashed left its socket.
        if (AskFirstInstance(name)) {
            delete server_;
            server_ = nullptr;
            return true;
        }
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) {
            delete server_;
            server_ = nullptr;
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            BringToFront();
        }
    });
    return false;
}

void TFirstInstance::BringToFront() {
    if (window_) {
        if (window_->isMinimized())
            window_->showNormal();
        else
            window_->show();
        window_->raise();
        window_->activateWindow();
    }
    emit activationRequested();
}
