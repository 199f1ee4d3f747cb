#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kvsim {

// One HTTP/1.1 request as the simulators need it: method, path, decoded query or form parameters in
// the order sent, headers by lower-case name and the raw body.
struct http_request {
    QByteArray method;
    QString path;
    std::vector<std::pair<QString, QString>> params;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    QString param(const QString& name) const;
    bool has_param(const QString& name) const;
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

} // namespace kvsim
