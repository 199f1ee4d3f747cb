#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QSslServer;
class QTcpServer;
class QTcpSocket;

namespace kvsim {

// What a simulator keeps of a request: method, path and the decoded query or form parameters in the
// order sent.
struct http_request_record {
    QByteArray method;
    QString path;
    std::vector<std::pair<QString, QString>> params;

    QString param(const QString& name) const;
    bool has_param(const QString& name) const;
};

// One HTTP/1.1 request as the simulators need it: the record, headers by lower-case name and the raw
// body.
struct http_request : http_request_record {
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Collects the bytes of one connection until a whole request has arrived.
class http_request_reader {
public:
    // The request once complete; nothing while more bytes are needed.
    std::optional<http_request> feed(const QByteArray& bytes);
    bool failed() const { return failed_; }

private:
    QByteArray buffer_;
    bool failed_ = false;
};

// Decodes application/x-www-form-urlencoded text ('+' is a blank).
std::vector<std::pair<QString, QString>> parse_form(const QByteArray& encoded);

QByteArray http_response(int status, const QByteArray& content_type, const QByteArray& body);

// Answers one complete request on its connection; the connection stays open until the handler closes it.
using http_request_handler = std::function<void(QTcpSocket* socket, const http_request& request)>;

// Accepts the server's connections (after the handshake for TLS) and hands every request to the
// handler as soon as it has fully arrived; a connection whose request cannot be read is dropped.
void serve_http(QTcpServer& server, http_request_handler handler);

// "127.0.0.1:<port>" of a server listening on loopback, the form the clients take as an address.
QString loopback_address(const QTcpServer& server);

// Gives the TLS server its certificate chain and key from PEM files; false when they cannot be read.
// Clients are not asked for certificates.
bool set_tls_identity(QSslServer& server, const QString& certificate_file, const QString& key_file);

} // namespace kvsim
