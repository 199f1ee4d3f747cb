// cards: the facade's card search, one JSON report a line for every event.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvCliSdkTarget.h"
#include "KvReaderApiBase.h"

#include <QJsonDocument>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// count stays 0 when --count is not given, which the loop reads as no limit.
int Cards(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    int count = 0;
    if (parsed.Has("--count")) {
        bool ok = false;
        count = parsed.Value("--count").toInt(&ok);
        if (!ok || count < 1)
            return ctx.Fail(KvCliUsage, QStringLiteral("--count must be a positive number"));
    }
    const TKvCliSdk opened = KvCliOpenSdk(parsed, ctx);
    if (!opened.sdk)
        return opened.status;
    TKvReaderBase& sdk = *opened.sdk;
    const TKvCliSdkTarget& at = opened.at;
    sdk.SetIgnoreNoCardEvent(false);

    // The search thread hands its reports over; this thread prints them.
    std::mutex lock;
    std::deque<QString> reports;
    QString searchError;
    // Both callbacks run on the search thread, so they only record under the lock; all printing
    // stays on this thread.
    sdk.SetOnCardFindJsonXml([&](const QString& json) {
        std::lock_guard guard(lock);
        reports.push_back(json);
    });
    sdk.SetOnError([&](std::uint32_t, const QString& message) {
        std::lock_guard guard(lock);
        // The error code is not used. An empty message is replaced, so failure is never empty once
        // an error has come.
        searchError = message.isEmpty() ? QStringLiteral("the card search stopped") : message;
    });

    if (!sdk.InitDevice(at.type, at.address, at.device, false, 0) ||
        !sdk.StartCardFind(at.type, at.address, at.device))
        return KvCliSdkFailure(sdk, ctx,
                               QStringLiteral("starting the card search on ") + KvCliDescribe(opened.target));
    int printed = 0;
    QString failure;
    // The loop ends on an interrupt, once count reports are printed, or after the search has
    // reported an error.
    while (!ctx.Interrupted() && (count == 0 || printed < count) && failure.isEmpty()) {
        std::deque<QString> batch;
        {
            std::lock_guard guard(lock);
            // Swapping takes every queued report at once and releases the lock before printing, so
            // the search thread waits only for the swap.
            batch.swap(reports);
            failure = searchError;
        }
        for (const QString& json : batch) {
            // A batch can hold more than is still wanted: with --count 3, two reports printed and
            // four queued, one more is printed and the rest are dropped.
            if (count != 0 && printed == count)
                break;
            const auto doc = QJsonDocument::fromJson(json.toUtf8());
            // Compact JSON keeps each report on one line; a report that does not parse is printed
            // as it came.
            ctx.out << (doc.isNull() ? json : QString::fromUtf8(doc.toJson(QJsonDocument::Compact))) << '\n';
            ++printed;
        }
        ctx.out.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The search is stopped on every way out of the loop, before any error is reported.
    sdk.StopCardFind();
    if (!failure.isEmpty())
        return ctx.Fail(KvCliFailed,
                        QStringLiteral("card search on %1: %2").arg(KvCliDescribe(opened.target), failure));
    return KvCliOk;
}

} // namespace

TKvCliCommand KvCliCardsCommand() {
    auto options = KvCliTargetOptions();
    options.push_back({"--count", "N"});
    return {
        "cards",
        "print a JSON report for every card event until interrupted",
        QString::fromLatin1("usage: kvcfg cards TARGET [--count N]\n"
                            "Searches for cards through libkvsdk and prints one JSON card report a line for\n"
                            "every event (a card arrives, changes or leaves) until interrupted.\n"
                            "  --count N   stop after N reports\n\n") +
            QLatin1String(KvCliTargetHelp),
        options,
        0,
        Cards};
}
