/*
 * Parses HTTP/1.1 requests arriving on loopback sockets and builds the replies of the simulated
 * peers. serve_http gives each accepted connection its own http_request_reader, which gathers
 * bytes until the head and the announced body are complete and then hands the parsed request to
 * the handler. A reader that fails makes the connection abort. http_response builds a reply with a
 * fixed length that closes the connection, and set_tls_identity loads a PEM chain and an RSA key
 * into a QSslServer without asking clients for certificates.
 */
#include "http_exchange.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace kvsim {

namespace {

// A head that still lacks its blank line after this many bytes marks the reader failed, so the
// connection is aborted instead of being buffered without bound.
constexpr qsizetype max_header_bytes = 64 * 1024;

// Form encoding writes spaces as '+', which percent decoding leaves alone; replacing first makes
// "a+b%2B" decode to "a b+".
QString form_decode(QByteArray text) {
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        // Other statuses still get a reason phrase, so the status line keeps its three parts.
        return "Status";
    }
}

} // namespace

// Gives the first value of a repeated name, and an empty string both for a missing name and for
// one sent without a value; has_param tells these apart.
QString http_request_record::param(const QString& name) const {
    for (const auto& [key, value] : params)
        if (key == name)
            return value;
    return {};
}

bool http_request_record::has_param(const QString& name) const {
    for (const auto& entry : params)
        if (entry.first == name)
            return true;
    return false;
}

std::vector<std::pair<QString, QString>> parse_form(const QByteArray& encoded) {
    std::vector<std::pair<QString, QString>> params;
    if (encoded.isEmpty())
        return params;
    for (const QByteArray& pair : encoded.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // A pair without '=', such as "flag", becomes ("flag", "").
        if (eq < 0)
            params.emplace_back(form_decode(pair), QString());
        else
            params.emplace_back(form_decode(pair.left(eq)), form_decode(pair.mid(eq + 1)));
    }
    return params;
}

std::optional<http_request> http_request_reader::feed(const QByteArray& bytes) {
    buffer_ += bytes;
    const qsizetype header_end = buffer_.indexOf("\r\n\r\n");
    if (header_end < 0) {
        // Recomputed on every call while the head is incomplete, so it only turns true once the
        // buffer passes the limit.
        failed_ = buffer_.size() > max_header_bytes;
        return std::nullopt;
    }
    const QList<QByteArray> lines = buffer_.left(header_end).split('\n');
    // Method, target and version are required; trimmed drops the '\r' left over from splitting on
    // '\n'.
    const QList<QByteArray> start = lines.front().trimmed().split(' ');
    if (start.size() < 3) {
        failed_ = true;
        return std::nullopt;
    }
    http_request request;
    request.method = start[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unreadable length counts as no body. With "Content-Length: 5" and 3 body bytes
    // received, feed returns nothing until 2 more arrive.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer_.size() < header_end + 4 + length)
        return std::nullopt;
    request.body = buffer_.mid(header_end + 4, length);

    const QByteArray target = start[1];
    const qsizetype question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    // Query parameters come first, so for a repeated name param prefers the query over a form
    // body.
    if (question >= 0)
        request.params = parse_form(target.mid(question + 1));
    if (request.headers.value("content-type").startsWith("application/x-www-form-urlencoded")) {
        for (auto& param : parse_form(request.body))
            request.params.push_back(std::move(param));
    }
    // Clearing the buffer readies the reader for the next request and discards any bytes that
    // arrived after this body.
    buffer_.clear();
    return request;
}

QByteArray http_response(int status, const QByteArray& content_type, const QByteArray& body) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: " + content_type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

void serve_http(QTcpServer& server, http_request_handler handler) {
    const auto accept = [&server, handler = std::move(handler)] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto reader = std::make_shared<http_request_reader>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // All readable bytes go to this connection's reader; the handler runs only once a
            // complete request has been parsed.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, reader, handler] {
                const auto request = reader->feed(socket->readAll());
                if (reader->failed()) {
                    socket->abort();
                    return;
                }
                if (request)
                    handler(socket, *request);
            });
        }
    };
    // accept drains every pending connection in a loop, since a single signal can stand for
    // several.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, accept);
}

QString loopback_address(const QTcpServer& server) {
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

bool set_tls_identity(QSslServer& server, const QString& certificate_file, const QString& key_file) {
    const QList<QSslCertificate> chain =
        QSslCertificate::fromPath(certificate_file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    QFile key_pem(key_file);
    if (chain.isEmpty() || !key_pem.open(QIODevice::ReadOnly))
        return false;
    // The key is read as RSA only; a null key returns false before the server's configuration is
    // touched.
    const QSslKey key(&key_pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(config);
    return true;
}

} // namespace kvsim
