// One HTTP exchange at a time, waited for with time limits, a body cap and a cancel check,
// so a silent or endless terminal can never hold the program.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

#include <functional>

struct THttpTimeouts {
    int ConnectMs = 0; // until the request starts to go out (TLS handshake included); 0 = no limit
    int ReadMs = 0;    // longest silence once the request is going out; 0 = no limit
};

// A peer that sends a byte now and then never lets the read time-out fire; no exchange, whatever the
// peer does, lasts longer than this. Long enough for a photo upload over a slow line.
inline constexpr int HttpExchangeDeadlineMs = 60000;
// A command of the command line tool (its exchanges and the closing request together) ends within
// this, however many exchanges it takes.
inline constexpr int HttpCommandDeadlineMs = 60000;
// Largest reply body taken. The terminal's photos are at most 2 MiB (under 3 MiB as base64), so
// 8 MiB leaves room for a reply carrying more than one while keeping a hostile peer's body small.
inline constexpr qint64 HttpReplyBodyCapBytes = 8 * 1024 * 1024;

// Bounds of one exchange; tests shorten them.
struct THttpLimits {
    int DeadlineMs = HttpExchangeDeadlineMs;
    qint64 BodyCapBytes = HttpReplyBodyCapBytes;
};

enum class THttpFailure {
    None,
    ConnectTimeout,  // no connection within the connect time-out
    ReadTimeout,     // the peer fell silent for the read time-out
    Deadline,        // no complete reply within the exchange's deadline
    CommandDeadline, // the deadline of the whole command passed, before or during the exchange
    TooLarge,        // the reply body announced or sent more than the cap
    Transport,       // refused, reset, TLS or other network failure
    Cancelled,       // the caller's cancel predicate said stop
};

struct THttpReply {
    int Status = 0; // 0 when no usable HTTP reply arrived
    QByteArray Body;
    THttpFailure Failure = THttpFailure::None;
    QString Error; // English reason of the failure, empty when a reply arrived
};

// Blocking HTTP exchange on the caller's thread: runs a local event loop until the reply is complete
// or a time-out, the deadline or the body cap aborts it. Needs a QCoreApplication.
class TSyncHttpClient {
public:
    explicit TSyncHttpClient(THttpLimits limits = {}) : FLimits(limits) {}

    THttpReply Send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                    THttpTimeouts timeouts);

    // From now on every exchange ends by `ms` from now at the latest (0: no such bound); one
    // started after it has passed is not sent.
    void StartCommandDeadline(int ms);

    // Time-outs applied to the most recent exchange.
    THttpTimeouts LastTimeouts() const { return FLastTimeouts; }
    THttpLimits& Limits() { return FLimits; }
    // Asked before and during every exchange; true aborts it (an interrupted command line tool must
    // not wait out a slow terminal).
    void SetCancel(std::function<bool()> cancel) { FCancel = std::move(cancel); }

private:
    QNetworkAccessManager FManager;
    THttpLimits FLimits;
    THttpTimeouts FLastTimeouts;
    std::function<bool()> FCancel;
    QDeadlineTimer FCommandDeadline{QDeadlineTimer::Forever};
    int FCommandDeadlineMs = 0;
};
