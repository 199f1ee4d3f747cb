// Commands through libkvsdk: card reports, emission, device information; and the service.
#include "cli_fixture.h"

#include "reader/cards/mifare_classic.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using kvsim::cards::mifare_classic;

const std::vector<std::uint8_t> Uid{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

class CliSdkTest : public CliTest {
protected:
    std::shared_ptr<mifare_classic> PlaceCard() {
        auto card = std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid);
        auto hold = bus.hold();
        reader->state().place(card);
        return card;
    }
};

TEST_F(CliSdkTest, CardsPrintsOneReportPerEvent) {
    PlaceCard();
    ASSERT_EQ(Run(QStringList{"cards"} + Com() + QStringList{"--count", "1"}), 0) << err.toStdString();
    const auto lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    const auto report = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(report["carduid"].toString(), "04112233445566"
                                            "00");
}

// Without --count the search runs until interrupted, reporting the card's arrival and departure.
TEST_F(CliSdkTest, CardsRunsUntilInterrupted) {
    std::thread user([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        PlaceCard();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        {
            auto hold = bus.hold();
            reader->state().remove();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        interrupt = SIGINT;
    });
    const int status = Run(QStringList{"cards"} + Com());
    user.join();
    ASSERT_EQ(status, 128 + SIGINT) << err.toStdString();
    QStringList uids;
    for (const auto& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        uids << QJsonDocument::fromJson(line.toUtf8()).object()["carduid"].toString();
    ASSERT_GE(uids.size(), 2) << out.toStdString();
    EXPECT_TRUE(uids.contains(QStringLiteral("0411223344556600"))) << out.toStdString();
    EXPECT_EQ(uids.last(), QStringLiteral("0000000000000000")) << "the card left";
}

TEST_F(CliSdkTest, EmitWritesTheDataWithTheProfilesKey) {
    ASSERT_EQ(
        Run({"write", "--com", Port(), File("p.json", R"({"profiles":{"card":{"IsUsed":true,"NumerBlock":4,
                                      "CryptoKeyStr":"FFFFFFFFFFFF"}}})")}),
        0)
        << err.toStdString();
    auto card = PlaceCard();
    const auto trailer = [&] {
        auto hold = bus.hold();
        return card->memory().raw(7);
    }();
    ASSERT_EQ(Run(QStringList{"emit"} + Com() + QStringList{"--data", "0102030405"}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("UID 0411223344556600"))) << out.toStdString();
    auto hold = bus.hold();
    const auto block = card->memory().raw(4);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 6),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(card->memory().raw(7), trailer) << "no target key given: the keys stay";
}

TEST_F(CliSdkTest, EmitRefusedWithoutProfileOrCard) {
    EXPECT_EQ(Run(QStringList{"emit"} + Com()), 1);
    EXPECT_TRUE(err.contains(QLatin1String("holds no card profile"))) << err.toStdString();
    ASSERT_EQ(Run({"write", "--com", Port(),
                   File("p.json", R"({"profiles":{"card":{"IsUsed":true,"CryptoKeyStr":"FFFFFFFFFFFF"}}})")}),
              0);
    EXPECT_EQ(Run(QStringList{"emit"} + Com()), 1);
    EXPECT_TRUE(err.contains(QLatin1String("selecting the card in the field failed"))) << err.toStdString();
}

TEST_F(CliSdkTest, InfoOfTheReader) {
    ASSERT_EQ(Run(QStringList{"sdk", "info"} + Com()), 0) << err.toStdString();
    const auto info = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(info["serial"].toString(), "0A1B2C3D");
    EXPECT_EQ(info["device_type_str"].toString(), "KL-36 Multi");
    ASSERT_EQ(Run({"sdk", "devices", "--com", Port()}), 0) << err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(out.toUtf8()).array().size(), 1) << out.toStdString();
}

TEST_F(CliSdkTest, SilentReaderGivesStatusOne) {
    {
        auto hold = bus.hold();
        reader->faults().silent = true;
    }
    EXPECT_EQ(Run(QStringList{"sdk", "info"} + Com()), 1);
    EXPECT_TRUE(err.contains(QLatin1String("reading the device information failed"))) << err.toStdString();
}

TEST_F(CliSdkTest, ServiceStatusStopAndStart) {
    const struct {
        TServiceState state;
        const char* text;
    } states[] = {{TServiceState::NotInstalled, "not installed"},
                  {TServiceState::Stopped, "stopped"},
                  {TServiceState::Running, "running"},
                  {TServiceState::StopPending, "stop pending"}};
    for (const auto& s : states) {
        service->state = s.state;
        ASSERT_EQ(Run({"service", "status"}), 0);
        EXPECT_EQ(out, QStringLiteral("KelvantoWorkstationService: %1\n").arg(QLatin1String(s.text)));
    }
    EXPECT_EQ(Run({"service", "stop"}), 0);
    service->answer = false;
    EXPECT_EQ(Run({"service", "start"}), 1);
    EXPECT_TRUE(err.contains(QLatin1String("KelvantoWorkstationService did not start")));
}

// The commands that reach their reader through libkvsdk load it in one step, before any frame,
// and say alike that it is missing: a copy of kvcfg where no libkvsdk is found.
TEST_F(CliSdkTest, WithoutLibkvsdkEveryCommandThroughItSaysSo) {
    const QString program = dir.filePath("bin/kvcfg");
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVCFG_PATH), program));
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    QStringList messages;
    for (const QStringList& args :
         {QStringList{"cards"} + Com(), QStringList{"emit"} + Com(), QStringList{"sdk", "info"} + Com()}) {
        SCOPED_TRACE(args.front().toStdString());
        QProcess kvcfg;
        kvcfg.setProcessEnvironment(env);
        kvcfg.start(program, args);
        ASSERT_TRUE(kvcfg.waitForFinished(30000));
        EXPECT_EQ(kvcfg.exitCode(), 1);
        messages << QString::fromUtf8(kvcfg.readAllStandardError());
        EXPECT_TRUE(messages.last().startsWith(
            QLatin1String("kvcfg: loading libkvsdk failed: libkvsdk.so.1 was not found")))
            << messages.last().toStdString();
    }
    EXPECT_EQ(messages.count(messages.front()), 3) << messages.join(QString()).toStdString();
    EXPECT_TRUE(Commands().empty()) << "the reader heard nothing";
}

} // namespace
