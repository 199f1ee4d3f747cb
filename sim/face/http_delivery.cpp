#include "http_delivery.h"

#include <QTimer>

#include <memory>

namespace kvsim {

namespace {

constexpr qint64 chunk_bytes = 64 * 1024;
// Body bytes are topped up only while little is waiting, so the simulator itself stays small.
constexpr qint64 pending_limit = 4 * chunk_bytes;

// Sends body bytes after the head until `total` have gone (forever when negative), then closes.
void stream_body(QTcpSocket* socket, const QByteArray& head, qint64 total) {
    socket->write(head);
    auto sent = std::make_shared<qint64>(0);
    auto* pump = new QTimer(socket);
    QObject::connect(pump, &QTimer::timeout, socket, [socket, pump, sent, total] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            pump->stop();
            return;
        }
        while (socket->bytesToWrite() < pending_limit) {
            const qint64 n = total < 0 ? chunk_bytes : qMin(chunk_bytes, total - *sent);
            if (n <= 0) {
                pump->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(QByteArray(n, 'x'));
            *sent += n;
        }
    });
    pump->start(1);
}

void drip(QTcpSocket* socket, const QByteArray& response, int interval_ms) {
    const qsizetype body = response.indexOf("\r\n\r\n") + 4;
    socket->write(response.left(body));
    auto next = std::make_shared<qsizetype>(body);
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, next, response] {
        if (*next >= response.size() || socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(response.mid((*next)++, 1));
        socket->flush();
    });
    timer->start(interval_ms);
}

} // namespace

void deliver(QTcpSocket* socket, const QByteArray& response, const delivery_settings& settings) {
    const QByteArray plain_head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    switch (settings.mode) {
    case delivery::normal:
        socket->write(response);
        socket->disconnectFromHost();
        return;
    case delivery::silent:
        return;
    case delivery::drip:
        drip(socket, response, settings.drip_interval_ms);
        return;
    case delivery::endless_body:
        stream_body(socket, plain_head + "\r\n", -1);
        return;
    case delivery::announced_oversize:
        stream_body(
            socket,
            plain_head + "Content-Length: " + QByteArray::number(settings.oversize_bytes) + "\r\n\r\n", -1);
        return;
    case delivery::unannounced_oversize:
        stream_body(socket, plain_head + "\r\n", settings.oversize_bytes);
        return;
    }
}

} // namespace kvsim
