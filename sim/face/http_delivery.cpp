#include "http_delivery.h"

#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace kvsim {

namespace {

constexpr qint64 chunk_bytes = 64 * 1024;
// Body bytes are topped up only while little is waiting, so the simulator itself stays small.
constexpr qint64 pending_limit = 4 * chunk_bytes;
// An endless body ends here after all, far beyond any client's cap, so that a client that fails to
// stop cannot exhaust the machine.
constexpr qint64 endless_bytes = 256 * 1024 * 1024;

// Bytes written but not yet handed to the network, encrypted ones included.
qint64 pending(QTcpSocket* socket) {
    const auto* tls = qobject_cast<QSslSocket*>(socket);
    return socket->bytesToWrite() + (tls != nullptr ? tls->encryptedBytesToWrite() : 0);
}

// Sends body bytes after the head until `total` have gone, then the tail, then closes.
void stream_body(QTcpSocket* socket, const QByteArray& head, qint64 total, const QByteArray& tail = {}) {
    socket->write(head);
    auto sent = std::make_shared<qint64>(0);
    const auto top_up = [socket, sent, total, tail] {
        while (socket->state() == QAbstractSocket::ConnectedState && pending(socket) < pending_limit) {
            const qint64 n = qMin(chunk_bytes, total - *sent);
            if (n <= 0) {
                socket->write(tail);
                socket->disconnectFromHost();
                return;
            }
            socket->write(QByteArray(n, 'x'));
            *sent += n;
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, top_up);
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, top_up);
    top_up();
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
        stream_body(socket, plain_head + "\r\n", endless_bytes);
        return;
    case delivery::announced_oversize:
        stream_body(socket,
                    plain_head + "Content-Length: " + QByteArray::number(settings.oversize_bytes) +
                        "\r\n\r\n",
                    qMin(settings.oversize_bytes, endless_bytes));
        return;
    case delivery::unannounced_oversize:
        stream_body(socket, plain_head + "\r\n", settings.oversize_bytes);
        return;
    case delivery::chunked_oversize: {
        // One chunk as large as the whole body: its size line is all the warning a client gets.
        const qint64 total = qMin(settings.oversize_bytes, endless_bytes);
        stream_body(socket,
                    plain_head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(total, 16) +
                        "\r\n",
                    total, "\r\n0\r\n\r\n");
        return;
    }
    }
}

} // namespace kvsim
