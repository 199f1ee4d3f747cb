#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include "KvReaderApiBase.h"
#include "reader/cards/mifare_classic.h"
#include "sim_line.h"

namespace {

using kvsim::cards::mifare_classic;
using namespace std::chrono_literals;

constexpr std::uint8_t GetStatusCommand = 5;
// Bounds for waits on other threads; a pass never comes near them.
constexpr auto EventWait = 10s;

struct Event {
    TKV_STATUS_TYPE status;
    std::uint8_t uid0;
    QString text;
};

class CardSearch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(facade.InitDevice(ET_SERIAL, line.address, 0, true, 0));
        facade.SetOnCardFind(
            [this](TKV_STATUS_TYPE s, std::uint8_t, const TKV_CARD_INFO& c, const TKV_CARD_MEMORY&) {
                std::lock_guard lock(mutex);
                events.push_back({s, c.cardUid[0], {}});
                changed.notify_all();
            });
        facade.SetOnCardFindJsonXml([this](const QString& text) {
            std::lock_guard lock(mutex);
            texts.push_back(text);
        });
        facade.SetOnError([this](std::uint32_t code, const QString& text) {
            std::lock_guard lock(mutex);
            errors.emplace_back(code, text);
            changed.notify_all();
        });
    }

    std::size_t StatusPolls() {
        auto hold = line.bus.hold();
        return static_cast<std::size_t>(
            std::count_if(line.reader.state().requests.begin(), line.reader.state().requests.end(),
                          [](const auto& r) { return r.first == GetStatusCommand; }));
    }
    // Lets the search poll a few more times, so a change it would report has been seen.
    void LetItPoll(std::size_t times = 5) {
        const auto target = StatusPolls() + times;
        const auto deadline = std::chrono::steady_clock::now() + EventWait;
        while (StatusPolls() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_GE(StatusPolls(), target) << "the search stopped polling";
    }
    bool WaitForEvents(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, EventWait, [&] { return events.size() >= count; });
    }
    std::size_t EventCount() {
        std::lock_guard lock(mutex);
        return events.size();
    }
    std::shared_ptr<mifare_classic> Card(std::uint8_t first) {
        return std::make_shared<mifare_classic>(mifare_classic::size::one_k,
                                                std::vector<std::uint8_t>{first, 0x22, 0x33, 0x44});
    }

    TSimLine line;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
    std::vector<QString> texts;
    std::vector<std::pair<std::uint32_t, QString>> errors;
    // Last, so it goes first: its search thread writes into the members above.
    TKvReaderBase facade{std::make_shared<TServiceStub>()};
};

TEST_F(CardSearch, SameCardOnceRemovalIgnoredReturnReported) {
    line.place(Card(0x11));
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    EXPECT_TRUE(facade.CheckStartCardFind());
    ASSERT_TRUE(WaitForEvents(1));
    LetItPoll();
    EXPECT_EQ(EventCount(), 1u) << "the card lying there is reported once";

    line.remove();
    LetItPoll();
    EXPECT_EQ(EventCount(), 1u) << "no-card readings are ignored by default";

    line.place(Card(0x11));
    ASSERT_TRUE(WaitForEvents(2)) << "the same card put back is new";
    line.place(Card(0x12));
    ASSERT_TRUE(WaitForEvents(3)) << "another card";
    EXPECT_TRUE(facade.StopCardFind());
    EXPECT_FALSE(facade.CheckStartCardFind());

    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].status, KvStatusNoMemory);
    EXPECT_EQ(events[1].uid0, 0x11);
    EXPECT_EQ(events[2].uid0, 0x12);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[0].contains(QStringLiteral(R"("carduid":"1122334400000000")")));
}

TEST_F(CardSearch, RemovalReportedWhenNotIgnored) {
    facade.SetIgnoreNoCardEvent(false);
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    ASSERT_TRUE(WaitForEvents(1)) << "the first reading, no card, is reported";
    line.place(Card(0x11));
    ASSERT_TRUE(WaitForEvents(2));
    line.remove();
    ASSERT_TRUE(WaitForEvents(3));
    LetItPoll();
    facade.StopCardFind();
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].status, KvStatusNoCard);
    EXPECT_EQ(events[2].status, KvStatusNoCard);
}

TEST_F(CardSearch, FirstReadingAfterAStartIsAlwaysReported) {
    line.place(Card(0x11));
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    ASSERT_TRUE(WaitForEvents(1));
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0)) << "restarting stops the running search";
    ASSERT_TRUE(WaitForEvents(2)) << "the same card again";
    facade.StopCardFind();
    TKV_STATUS_TYPE status = 0;
    std::uint8_t pins = 0;
    TKV_CARD_INFO card{};
    TKV_CARD_MEMORY memory{};
    ASSERT_TRUE(facade.GetStatus(ET_SERIAL, line.address, 0, status, pins, card, memory));
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    ASSERT_TRUE(WaitForEvents(3));
}

TEST_F(CardSearch, OperationsStopTheSearch) {
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    TKV_STATUS_TYPE status = 0;
    std::uint8_t pins = 0;
    TKV_CARD_INFO card{};
    TKV_CARD_MEMORY memory{};
    ASSERT_TRUE(facade.GetStatus(ET_SERIAL, line.address, 0, status, pins, card, memory));
    EXPECT_FALSE(facade.CheckStartCardFind());
    const auto polls = StatusPolls();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(StatusPolls(), polls) << "nothing polls any more";
}

TEST_F(CardSearch, LibraryErrorEndsTheSearchWithOneErrorEvent) {
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    LetItPoll(2);
    line.pty.unplug();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, EventWait, [&] { return !errors.empty(); }));
    }
    const auto deadline = std::chrono::steady_clock::now() + EventWait;
    while (facade.CheckStartCardFind() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(facade.CheckStartCardFind());
    QString text;
    const auto code = facade.GetLasrErrorrEn(text);
    std::lock_guard lock(mutex);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(code, 0u);
    EXPECT_EQ(errors[0].first, code);
    EXPECT_EQ(errors[0].second, text);
}

TEST_F(CardSearch, SignalsReachAnotherThreadQueued) {
    QObject receiver;
    QStringList received;
    QThread* searchThread = nullptr;
    QObject::connect(
        &facade, &TKvReaderBase::cardFoundText, &receiver,
        [&](const QString& text) {
            received << text;
            searchThread = QThread::currentThread();
        },
        Qt::QueuedConnection);
    std::vector<std::uint8_t> uids;
    QObject::connect(
        &facade, &TKvReaderBase::cardFound, &receiver,
        [&](quint8 status, quint8, TKV_CARD_INFO info, TKV_CARD_MEMORY) {
            EXPECT_EQ(status, KvStatusNoMemory);
            uids.push_back(info.cardUid[0]);
        },
        Qt::QueuedConnection);
    line.place(Card(0x11));
    ASSERT_TRUE(facade.StartCardFind(ET_SERIAL, line.address, 0));
    ASSERT_TRUE(WaitForEvents(1));
    const auto deadline = std::chrono::steady_clock::now() + EventWait;
    while ((received.isEmpty() || uids.empty()) && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    facade.StopCardFind();
    EXPECT_EQ(uids, std::vector<std::uint8_t>{0x11});
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(searchThread, QThread::currentThread()) << "delivered on the receiver's thread";
    EXPECT_TRUE(received[0].contains(QStringLiteral("1122334400000000")));
}

} // namespace
