#pragma once

#include <QByteArray>
#include <QTcpSocket>

namespace kvsim {

// How a simulated HTTP peer hands over its reply: as it should, or as a faulty or hostile peer would.
enum class delivery {
    normal,
    silent,               // reads the request and never answers
    drip,                 // sends the head at once, then the body one byte every drip_interval_ms
    endless_body,         // a 200 status line, no length, and body bytes until the client gives up
    announced_oversize,   // announces a body of oversize_bytes and sends it until the client gives up
    unannounced_oversize, // a body of oversize_bytes without a length, ended by closing
    chunked_oversize,     // a chunked body of oversize_bytes in one chunk, sent until the client gives up
};

struct delivery_settings {
    delivery mode = delivery::normal;
    int drip_interval_ms = 200;
    qint64 oversize_bytes = 16 * 1024 * 1024;
};

// Writes the complete HTTP response (status line, headers, body) to the socket the chosen way.
void deliver(QTcpSocket* socket, const QByteArray& response, const delivery_settings& settings);

} // namespace kvsim
