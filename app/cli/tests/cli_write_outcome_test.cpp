// How a write ends when the reader leaves it in doubt, or when the user interrupts it.
#include "cli_fixture.h"

#include "KvRdrLayout.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace {

constexpr std::uint8_t PinCommand = 0x11;
constexpr std::uint8_t PinWrite = 1;
constexpr std::uint8_t WriteBlockCommand = 0x13;

using kvsim::unanswered_commit;

// The commit goes out but no answer comes back: the reader is read back and the outcome told
// as it is, never a failure over settings that were taken.
TEST_F(CliTest, UnconfirmedCommitIsReadBack) {
    const struct {
        unanswered_commit fault;
        int status;
        const char* message;
        bool taken;
    } cases[] = {
        {unanswered_commit::applied, 0, "did not confirm the commit, but reading it back shows it applied",
         true},
        {unanswered_commit::not_applied, 1,
         "did not confirm the commit, and reading it back shows it not applied", false},
        {unanswered_commit::silenced, 1, "it cannot be read back: whether it was applied is unknown", true},
    };
    std::uint8_t lockTime = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto before = Bank(0);
        {
            auto hold = bus.hold();
            reader->faults() = {};
            reader->faults().commit = c.fault;
        }
        ++lockTime;
        const QString edit =
            File("e.json", QStringLiteral(R"({"settings":{"LockTime":%1}})").arg(lockTime).toUtf8());
        EXPECT_EQ(Run({"write", "--com", Port(), edit}), c.status);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("writing the configuration"))) << err.toStdString();
        auto hold = bus.hold();
        reader->faults() = {};
        const auto after = reader->state().settings.stored(0);
        EXPECT_EQ(after[offsetof(TKvRdrConfig, LockTime)],
                  c.taken ? lockTime : before[offsetof(TKvRdrConfig, LockTime)]);
    }
}

// A commit the reader answers with an error is a failure whatever reading it back shows: the
// reader said no, and what it holds may not survive a restart.
TEST_F(CliTest, RefusedCommitIsAFailure) {
    const struct {
        kvsim::refused_commit fault;
        QStringList command;
        const char* what;
        const char* shows;
        bool taken;
    } cases[] = {
        {kvsim::refused_commit::dropped,
         {"write"},
         "writing the configuration",
         "reading it back shows the old settings",
         false},
        {kvsim::refused_commit::held,
         {"write"},
         "writing the configuration",
         "reading it back shows the new settings, which it did not agree to keep",
         true},
        {kvsim::refused_commit::dropped,
         {"reset"},
         "the factory reset",
         "reading it back shows the old settings",
         false},
    };
    std::uint8_t lockTime = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        const auto before = Bank(0);
        {
            auto hold = bus.hold();
            reader->faults() = {};
            reader->faults().commit_refused = c.fault;
        }
        ++lockTime;
        QStringList args = c.command + Com();
        if (c.command.front() == "write")
            args << File("e.json", QStringLiteral(R"({"settings":{"LockTime":%1}})").arg(lockTime).toUtf8());
        EXPECT_EQ(Run(args), 1);
        EXPECT_TRUE(
            err.contains(QStringLiteral("%1 failed at the commit: the reader at %2 address 0 refused the "
                                        "request")
                             .arg(QLatin1String(c.what), Port())))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.shows))) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("warning"))) << err.toStdString();
        auto hold = bus.hold();
        reader->faults() = {};
        const auto after = reader->state().settings.stored(0);
        if (c.taken)
            EXPECT_EQ(after[offsetof(TKvRdrConfig, LockTime)], lockTime);
        else
            EXPECT_EQ(after, before);
    }
}

// An interrupt that comes once the commit is out changes nothing of the outcome: the reader is
// still read back, and a commit it took is a success.
TEST_F(CliTest, InterruptAfterTheCommitStillReportsTheOutcome) {
    {
        auto hold = bus.hold();
        reader->faults().commit = unanswered_commit::applied;
    }
    std::thread user([this] {
        bool committing = false;
        for (int polls = 0; !committing && polls < 2000; ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto hold = bus.hold();
            for (const auto& [command, payload] : reader->state().requests)
                committing = committing || (command == PinCommand && payload.at(0) == PinWrite);
        }
        interrupt = SIGINT;
    });
    const int status = Run({"write", "--com", Port(), File("e.json", R"({"settings":{"LockTime":77}})")});
    user.join();
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("reading it back shows it applied"))) << err.toStdString();
    EXPECT_EQ(Bank(0)[offsetof(TKvRdrConfig, LockTime)], 77);
}

// An interrupt during a write against a slow reader stops it before the commit: the reader's
// settings stay whole and as they were, and the port is free again at once.
TEST_F(CliTest, InterruptStopsAWriteBeforeItsCommit) {
    const auto before = Bank(0);
    {
        auto hold = bus.hold();
        reader->faults().late_ms = 150;
    }
    // The signal comes once the first block is being written.
    std::chrono::steady_clock::time_point signalled;
    std::thread user([&] {
        bool writing = false;
        for (int polls = 0; !writing && polls < 2000; ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto hold = bus.hold();
            for (const auto& request : reader->state().requests)
                writing = writing || request.first == WriteBlockCommand;
        }
        signalled = std::chrono::steady_clock::now();
        interrupt = SIGTERM;
    });
    const int status = Run({"write", "--com", Port(), File("e.json", R"({"settings":{"LockTime":99}})")});
    const auto ended = std::chrono::steady_clock::now();
    user.join();
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(err.contains(QLatin1String("kvcfg: interrupted"))) << err.toStdString();
    EXPECT_LT(ended - signalled, std::chrono::seconds(3));
    {
        auto hold = bus.hold();
        EXPECT_EQ(reader->state().settings.commits(), 0u);
        for (const auto& [command, payload] : reader->state().requests)
            EXPECT_FALSE(command == PinCommand && payload.at(0) == PinWrite) << "no commit was sent";
        reader->faults() = {};
    }
    EXPECT_EQ(Bank(0), before);

    interrupt = 0;
    const auto json = ReadJson(Com());
    EXPECT_EQ(json["settings"].toObject()["LockTime"].toInt(), before[offsetof(TKvRdrConfig, LockTime)]);
}

} // namespace
