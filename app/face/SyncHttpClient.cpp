#include "SyncHttpClient.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;
// How often a running exchange asks whether it is to stop.
constexpr int CancelPollMs = 100;

QString CapText(qint64 cap) {
    return cap % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(cap / (1024 * 1024))
                                    : QStringLiteral("%1 bytes").arg(cap);
}

QString FailureText(THttpFailure failure, const THttpLimits& limits, qint64 announced, int commandMs) {
    switch (failure) {
    case THttpFailure::ConnectTimeout:
        return QStringLiteral("connect time-out");
    case THttpFailure::ReadTimeout:
        return QStringLiteral("read time-out");
    case THttpFailure::Deadline:
        return QStringLiteral("no complete reply within %1 ms").arg(limits.DeadlineMs);
    case THttpFailure::CommandDeadline:
        return QStringLiteral("the command's deadline of %1 ms passed").arg(commandMs);
    case THttpFailure::TooLarge:
        return announced > limits.BodyCapBytes
                   ? QStringLiteral("reply body of %1 bytes announced, over the %2 limit")
                         .arg(announced)
                         .arg(CapText(limits.BodyCapBytes))
                   : QStringLiteral("reply body over the %1 limit").arg(CapText(limits.BodyCapBytes));
    case THttpFailure::Cancelled:
        return QStringLiteral("interrupted");
    case THttpFailure::None:
    case THttpFailure::Transport:
        break;
    }
    return {};
}

// What has arrived, at most `room` bytes: read(room) alone would allocate the whole room each time.
QByteArray ReadUpTo(QNetworkReply& reply, qint64 room) {
    return reply.read(std::min(room, reply.bytesAvailable()));
}

} // namespace

void TSyncHttpClient::StartCommandDeadline(int ms) {
    FCommandDeadlineMs = std::max(ms, 0);
    FCommandDeadline = ms > 0 ? QDeadlineTimer(ms) : QDeadlineTimer(QDeadlineTimer::Forever);
}

THttpReply TSyncHttpClient::Send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                                 THttpTimeouts timeouts) {
    FLastTimeouts = timeouts;
    const auto refused = [this](THttpFailure why) {
        THttpReply reply;
        reply.Failure = why;
        reply.Error = FailureText(why, FLimits, -1, FCommandDeadlineMs);
        return reply;
    };
    if (FCancel && FCancel())
        return refused(THttpFailure::Cancelled);
    // The exchange's own deadline, or what is left of the command's when that comes first.
    qint64 deadlineMs = FLimits.DeadlineMs;
    THttpFailure deadlineFailure = THttpFailure::Deadline;
    if (FCommandDeadlineMs > 0) {
        const qint64 left = FCommandDeadline.remainingTime();
        if (left <= 0)
            return refused(THttpFailure::CommandDeadline);
        if (deadlineMs <= 0 || left < deadlineMs) {
            deadlineMs = left;
            deadlineFailure = THttpFailure::CommandDeadline;
        }
    }
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A manager serves only the thread it lives in; a client used from a worker thread (the
    // window's device operations) sends through one of that thread's own.
    std::optional<QNetworkAccessManager> threadManager;
    QNetworkAccessManager* manager = &FManager;
    if (FManager.thread() != QThread::currentThread())
        manager = &threadManager.emplace();
    std::unique_ptr<QNetworkReply> reply(manager->sendCustomRequest(request, verb, body));
    // Reading pauses while this much waits unread, so the body is checked against the cap as it comes.
    reply->setReadBufferSize(ReadChunkBytes);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QTimer deadline;
    deadline.setSingleShot(true);
    THttpFailure failure = THttpFailure::None;
    bool sent = false;
    qint64 announced = -1;
    QByteArray received;
    const auto stop = [&](THttpFailure why) {
        if (failure == THttpFailure::None)
            failure = why;
        reply->abort();
    };
    QObject::connect(&timer, &QTimer::timeout, &loop,
                     [&] { stop(sent ? THttpFailure::ReadTimeout : THttpFailure::ConnectTimeout); });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(deadlineFailure); });
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (FCancel())
            stop(THttpFailure::Cancelled);
    });
    const auto restart = [&timer](int ms) {
        if (ms > 0)
            timer.start(ms);
        else
            timer.stop();
    };
    const auto progress = [&] {
        sent = true;
        restart(timeouts.ReadMs);
    };
    // Once bytes of the request are on their way the connection stands; a large photo may take longer
    // to upload than the connect time-out, so from then on only silence counts.
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &loop, [&](qint64 bytesSent, qint64) {
        if (bytesSent > 0)
            progress();
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, progress);
    // Reply bytes prove the request went out, whether or not Qt told so for a request without a body.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, progress);
    // A body is refused as soon as its announced length or the bytes so far pass the cap, so a hostile
    // peer never makes the client hold more than the cap and one network read.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        progress();
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > FLimits.BodyCapBytes) {
            announced = length;
            stop(THttpFailure::TooLarge);
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        received += ReadUpTo(*reply, FLimits.BodyCapBytes + 1 - received.size());
        if (received.size() > FLimits.BodyCapBytes)
            stop(THttpFailure::TooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    restart(timeouts.ConnectMs);
    if (deadlineMs > 0)
        deadline.start(static_cast<int>(deadlineMs));
    if (FCancel)
        cancelPoll.start(CancelPollMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    deadline.stop();
    cancelPoll.stop();

    THttpReply result;
    // A coarse timer may fire a little early: the command's deadline has passed all the same, and
    // no later exchange of the command is sent.
    if (failure == THttpFailure::CommandDeadline)
        FCommandDeadline = QDeadlineTimer(0);
    if (failure != THttpFailure::None) {
        // A reply cut off by a bound is no reply, even when its status line had arrived.
        result.Failure = failure;
        result.Error = FailureText(failure, FLimits, announced, FCommandDeadlineMs);
        return result;
    }
    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    received += ReadUpTo(*reply, FLimits.BodyCapBytes + 1 - received.size());
    if (received.size() > FLimits.BodyCapBytes) {
        result.Status = 0;
        result.Failure = THttpFailure::TooLarge;
        result.Error = FailureText(THttpFailure::TooLarge, FLimits, announced, FCommandDeadlineMs);
        return result;
    }
    result.Body = std::move(received);
    if (result.Status == 0) {
        result.Failure = THttpFailure::Transport;
        result.Error = reply->errorString();
    }
    return result;
}
