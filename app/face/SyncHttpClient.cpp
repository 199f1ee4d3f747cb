#include "SyncHttpClient.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

THttpReply TSyncHttpClient::Send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                                 THttpTimeouts timeouts) {
    FLastTimeouts = timeouts;
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    std::unique_ptr<QNetworkReply> reply(FManager.sendCustomRequest(request, verb, body));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool sent = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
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
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&] {
        if (sent)
            restart(timeouts.ReadMs);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    restart(timeouts.ConnectMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    THttpReply result;
    if (timedOut) {
        // A reply cut off by the time-out is no reply, even when its status line had arrived.
        result.Error = sent ? QStringLiteral("read time-out") : QStringLiteral("connect time-out");
        return result;
    }
    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.Body = reply->readAll();
    if (result.Status == 0)
        result.Error = reply->errorString();
    return result;
}
