#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

struct THttpTimeouts {
    int ConnectMs = 0; // until the request starts to go out (TLS handshake included); 0 = no limit
    int ReadMs = 0;    // longest silence once the request is going out; 0 = no limit
};

struct THttpReply {
    int Status = 0; // 0 when no HTTP reply arrived
    QByteArray Body;
    QString Error; // transport failure, empty when a reply arrived
};

// Blocking HTTP exchange on the caller's thread: runs a local event loop until the reply is complete
// or a time-out aborts it. Needs a QCoreApplication.
class TSyncHttpClient {
public:
    THttpReply Send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                    THttpTimeouts timeouts);

    // Time-outs applied to the most recent exchange.
    THttpTimeouts LastTimeouts() const { return FLastTimeouts; }

private:
    QNetworkAccessManager FManager;
    THttpTimeouts FLastTimeouts;
};
