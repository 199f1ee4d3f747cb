// Whole configurations read, edited, written and reset over each connection kind against
// the simulated reader.
#include "KvReaderConfig.h"

#include "communication/tests/fake_device_tree.h"
#include "face_terminal.h"
#include "reader/pty_reader.h"
#include "reader/reader_commands.h"
#include "reader/simulated_bus.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using kvsim::settings_memory;
using kvsim::simulated_bus;
using kvsim::simulated_reader;
using Bytes = std::vector<std::uint8_t>;
using Progress = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr std::uint8_t kPinRead = 0, kPinWrite = 1;

// A factory-fresh simulated reader holds the program's settings PIN.
Bytes PinPayload(std::uint8_t mode) {
    return {mode, static_cast<std::uint8_t>(KvDefaultSettingsPin),
            static_cast<std::uint8_t>(KvDefaultSettingsPin >> 8)};
}

// One way of reaching a simulated reader: the line it sits on and how the settings object
// is pointed at it.
class Rig {
public:
    virtual ~Rig() = default;
    virtual void Aim(TKvReaderConfig& config) = 0;
    simulated_bus bus;
};

class ComRig : public Rig {
public:
    void Aim(TKvReaderConfig& config) override {
        config.SetConType(TConType::CtCom);
        config.SethidSerial(QString::fromStdString(pty.path()));
    }
    kvsim::pty_reader pty{bus};
};

class UsbRig : public Rig {
public:
    UsbRig() {
        communication::testing::fake_hid_node node;
        node.node_target = line.path();
        path = tree.add_hidraw(node);
    }
    void Aim(TKvReaderConfig& config) override {
        config.SetConType(TConType::CtUsb);
        config.SethidSerial(QString::fromStdString(path));
        config.Waits().HidReadMs = 1000;
    }
    communication::testing::fake_device_tree tree;
    kvsim::pty_reader line{bus, kvsim::pty_reader::framing::hid_reports};
    std::string path;
};

class IpRig : public Rig {
public:
    IpRig() {
        terminal.set_password(QStringLiteral("40617395"));
        terminal.set_send_data_line(bus);
        terminal.listen();
    }
    void Aim(TKvReaderConfig& config) override {
        config.SetConType(TConType::CtIP);
        config.SetDrviverIp(terminal.address());
        config.SetDrviverPass(QStringLiteral("40617395"));
    }
    kvsim::face_terminal terminal;
};

std::unique_ptr<Rig> MakeRig(TConType kind) {
    switch (kind) {
    case TConType::CtCom:
        return std::make_unique<ComRig>();
    case TConType::CtUsb:
        return std::make_unique<UsbRig>();
    case TConType::CtIP:
        break;
    }
    return std::make_unique<IpRig>();
}

Bytes SampleSettings() {
    Bytes record(128, 0);
    for (std::size_t i = 0; i < sizeof(TKvRdrConfig); ++i)
        record[i] = static_cast<std::uint8_t>(0x30 + i);
    record[1] = 0;  // Addr
    record[2] = 34; // WigLeng
    record[5] = static_cast<std::uint8_t>(KvDefaultSettingsPin);
    record[6] = static_cast<std::uint8_t>(KvDefaultSettingsPin >> 8);
    record[100] = 0xEE; // beyond the record: never read into it, written back as zero
    return record;
}

TKvCardProf SampleCard() {
    TKvCardProf card;
    card.IsUsed = true;
    card.IsKeyCryptoB = true;
    card.TransfDataType = TKvTransfDataType::DataOrUid;
    card.NumerBlock = 6;
    card.CryptoKeyStr = "A0A1A2A3A4A5";
    card.AesKeyStr = "000102030405060708090A0B0C0D0E0F";
    return card;
}

class ReaderConfigTest : public ::testing::TestWithParam<TConType> {
protected:
    ReaderConfigTest() : rig(MakeRig(GetParam())) {
        kvsim::reader_identity identity;
        identity.serial = 0x0A1B2C3D;
        identity.firmware = 0x030E; // 3.14
        identity.hardware = 2;
        identity.device_type = 15;
        identity.capabilities = 0x00000A01;
        reader = &rig->bus.attach(0, identity);
        config = std::make_unique<TKvReaderConfig>(folder.path());
        rig->Aim(*config);
        config->Waits() = {0, 0, 0, 0, config->Waits().HidReadMs};
        config->SetSetPrgProc(
            [this](std::int64_t cnt, std::int64_t total) { progress.emplace_back(cnt, total); });
    }

    settings_memory& memory() { return reader->state().settings; }
    // Settings-memory requests the reader received: command and payload.
    std::vector<std::pair<std::uint8_t, Bytes>> Requests() {
        auto hold = rig->bus.hold();
        return reader->state().requests;
    }
    void ClearRequests() {
        auto hold = rig->bus.hold();
        reader->state().requests.clear();
    }

    QTemporaryDir folder;
    std::unique_ptr<Rig> rig;
    simulated_reader* reader = nullptr;
    std::unique_ptr<TKvReaderConfig> config;
    Progress progress;
};

TEST_P(ReaderConfigTest, ReadFillsIdentitySettingsAndProfiles) {
    EXPECT_TRUE(memory().store(0, SampleSettings()));
    TKvCardProf card = SampleCard();
    TKvPayProf pay{true};
    const TKvMfProfConfigs profiles = EncodeProfiles(card, {}, pay);
    EXPECT_TRUE(memory().store(1, Bytes(&profiles.ProfConfigs[0][0], &profiles.ProfConfigs[0][0] + 160)));

    ASSERT_EQ(config->ReadConfig(), TError::KvOk);
    EXPECT_EQ(config->SerNumber(), QStringLiteral("0A-1B-2C-3D"));
    EXPECT_EQ(config->Version(), QStringLiteral("KL-36 Multi | fw:3.14 hw:2"));
    EXPECT_EQ(config->MjVersion(), 3);
    EXPECT_FALSE(config->OldBoot());
    EXPECT_TRUE(config->FuncFlag()[11]);
    EXPECT_EQ(std::memcmp(&config->KvRdrConfig, SampleSettings().data(), sizeof(TKvRdrConfig)), 0);
    EXPECT_EQ(static_cast<TKvWigType>(KvSettingGet(config->KvRdrConfig, KvSetting("WigType"))),
              TKvWigType::W34);
    EXPECT_EQ(static_cast<std::uint16_t>(KvSettingGet(config->KvRdrConfig, KvSetting("Pincod"))),
              KvDefaultSettingsPin);
    EXPECT_EQ(config->ProfCard(), card);
    EXPECT_TRUE(config->ProfPay().IsUsed);
    EXPECT_FALSE(config->ProfMob().IsUsed);

    Progress expected{{0, 6}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {0, 0}};
    if (GetParam() == TConType::CtIP)
        expected.insert(expected.begin() + 1, {1, -1});
    EXPECT_EQ(progress, expected);

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_EQ(requests[0], (std::pair<std::uint8_t, Bytes>{KvCmd::Pin, PinPayload(kPinRead)}));
    for (std::uint8_t i = 0; i < 9; ++i) {
        const Bytes where = i < 4 ? Bytes{0, i, 0} : Bytes{1, static_cast<std::uint8_t>(i - 4), 0};
        EXPECT_EQ(requests[1 + i], (std::pair<std::uint8_t, Bytes>{KvCmd::ReadBlock, where})) << int(i);
    }
}

TEST_P(ReaderConfigTest, EditedConfigurationIsWrittenBackInOrder) {
    EXPECT_TRUE(memory().store(0, SampleSettings()));
    ASSERT_EQ(config->ReadConfig(), TError::KvOk);
    config->Version();
    KvSettingSet(config->KvRdrConfig, KvSetting("DoorMode"), static_cast<unsigned>(TKvDoorMode::Block));
    KvSettingSet(config->KvRdrConfig, KvSetting("LongOnBut"), true);
    KvSettingSet(config->KvRdrConfig, KvSetting("RS485Mode"), 10);
    config->KvRdrConfig.SpecCodes.Temic =
        TKvReaderConfig::HexCodeStringToTbuf(QStringLiteral("0102030405060708"));
    KvSettingSet(config->KvRdrConfig, KvSetting("SOAASiteId"), 0xBEEF);
    config->SetProfCard(SampleCard());
    TKvMobProf mob;
    mob.IsUsed = true;
    mob.Rssi = 60;
    config->SetProfMob(mob);
    ClearRequests();
    progress.clear();

    ASSERT_EQ(config->WriteConfig(), TError::KvOk);
    Progress expected{{0, 6}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {0, 0}};
    if (GetParam() == TConType::CtIP)
        expected.insert(expected.begin() + 1, {1, -1});
    EXPECT_EQ(progress, expected);

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 11u);
    EXPECT_EQ(requests.front(), (std::pair<std::uint8_t, Bytes>{KvCmd::Pin, PinPayload(kPinRead)}));
    const std::uint8_t order[9][2] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(requests[1 + i].first, KvCmd::WriteBlock);
        EXPECT_EQ(Bytes(requests[1 + i].second.begin(), requests[1 + i].second.begin() + 3),
                  (Bytes{order[i][0], order[i][1], 0}))
            << i;
    }
    EXPECT_EQ(requests.back(), (std::pair<std::uint8_t, Bytes>{KvCmd::Pin, PinPayload(kPinWrite)}));

    Bytes written(reinterpret_cast<const std::uint8_t*>(&config->KvRdrConfig),
                  reinterpret_cast<const std::uint8_t*>(&config->KvRdrConfig) + sizeof(TKvRdrConfig));
    written.resize(128, 0);
    EXPECT_EQ(memory().stored(0), written);
    EXPECT_EQ(memory().stored(0)[3], 1);    // an ordinary write
    EXPECT_EQ(memory().stored(1)[1], 0xC8); // mobile first
    EXPECT_EQ(memory().stored(1)[2], 60);
    EXPECT_EQ(memory().stored(1)[32], 6); // then the card
    EXPECT_EQ(memory().stored(1)[33], 0x91);

    // What was written reads back the same.
    TKvReaderConfig again(folder.path());
    rig->Aim(again);
    again.Waits() = config->Waits();
    ASSERT_EQ(again.ReadConfig(), TError::KvOk);
    EXPECT_EQ(static_cast<TKvDoorMode>(KvSettingGet(again.KvRdrConfig, KvSetting("DoorMode"))),
              TKvDoorMode::Block);
    EXPECT_TRUE(static_cast<bool>(KvSettingGet(again.KvRdrConfig, KvSetting("LongOnBut"))));
    EXPECT_EQ(static_cast<std::uint8_t>(KvSettingGet(again.KvRdrConfig, KvSetting("RS485Mode"))), 10);
    EXPECT_EQ(TKvReaderConfig::BufToHexCodeString(again.KvRdrConfig.SpecCodes.Temic),
              QStringLiteral("0102030405060708"));
    EXPECT_EQ(static_cast<std::uint16_t>(KvSettingGet(again.KvRdrConfig, KvSetting("SOAASiteId"))), 0xBEEF);
    EXPECT_EQ(again.ProfCard(), SampleCard());
    EXPECT_EQ(again.ProfMob().Rssi, 60);
}

TEST_P(ReaderConfigTest, FactoryResetUntilTheNextRead) {
    EXPECT_TRUE(memory().store(0, SampleSettings()));
    const TKvMfProfConfigs profiles = EncodeProfiles(SampleCard(), {}, {});
    EXPECT_TRUE(memory().store(1, Bytes(&profiles.ProfConfigs[0][0], &profiles.ProfConfigs[0][0] + 160)));
    ASSERT_EQ(config->ReadConfig(), TError::KvOk);
    const TKvRdrConfig held = config->KvRdrConfig;

    config->SetLoadDefSett(true);
    ASSERT_EQ(config->WriteConfig(), TError::KvOk);
    EXPECT_EQ(memory().stored(0)[3], 0);
    EXPECT_EQ(memory().stored(1), Bytes(160, 0));
    EXPECT_EQ(std::memcmp(memory().stored(0).data() + 4, reinterpret_cast<const std::uint8_t*>(&held) + 4,
                          sizeof held - 4),
              0);
    EXPECT_EQ(memory().stored(0)[100], 0);

    // A second write before a read resets again, even with a profile set meanwhile.
    config->SetProfCard(SampleCard());
    EXPECT_TRUE(memory().store(1, Bytes(160, 0x11)));
    ASSERT_EQ(config->WriteConfig(), TError::KvOk);
    EXPECT_EQ(memory().stored(0)[3], 0);
    EXPECT_EQ(memory().stored(1), Bytes(160, 0));

    ASSERT_EQ(config->ReadConfig(), TError::KvOk);
    EXPECT_FALSE(config->LoadDefSett());
    ASSERT_EQ(config->WriteConfig(), TError::KvOk);
    EXPECT_EQ(memory().stored(0)[3], 1);
}

TEST_P(ReaderConfigTest, SilentReaderFailsAndStillCloses) {
    config->Waits().HidReadMs = 200; // each of the three tries waits this long
    {
        auto hold = rig->bus.hold();
        reader->faults().silent = true;
    }
    EXPECT_EQ(config->ReadConfig(), TError::KvErr);
    Progress expected{{0, 6}, {6, -1}, {0, 0}};
    if (GetParam() == TConType::CtIP)
        expected.insert(expected.begin() + 1, {1, -1});
    EXPECT_EQ(progress, expected);
    progress.clear();
    EXPECT_EQ(config->WriteConfig(), TError::KvErr);
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    EXPECT_EQ(memory().commits(), 0u);
    if (GetParam() == TConType::CtCom) {
        EXPECT_FALSE(config->ComDev()->is_open());
    }
    if (GetParam() == TConType::CtUsb) {
        EXPECT_FALSE(config->HidDev()->is_open());
    }
}

// The reader refuses the write of settings block 2: blocks 1 and 0 never go out and
// nothing is committed.
TEST_P(ReaderConfigTest, RefusedBlockStopsTheWrite) {
    kvsim::on_recorded(*reader, reader->state(), KvCmd::WriteBlock, false, [this](kv::rbus::rbus_message& m) {
        const std::uint8_t bank = m.take_u8();
        const std::uint16_t index = m.take_u16();
        if (bank == 0 && index == 2)
            return simulated_reader::reply::fail({settings_memory::code_out_of_range});
        settings_memory::block data{};
        m.take(data.data(), data.size());
        return simulated_reader::reply::ok();
    });
    ASSERT_EQ(config->ReadConfig(), TError::KvOk);
    ClearRequests();
    EXPECT_EQ(config->WriteConfig(), TError::KvErr);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u + 5 + 2);
    EXPECT_EQ(requests.back().second[1], 2);
    EXPECT_EQ(requests[requests.size() - 2].second[1], 3);
    EXPECT_EQ(memory().commits(), 0u);
}

// A read answer that is valid but too short to hold a block is a failed read.
TEST_P(ReaderConfigTest, ShortBlockAnswerFailsTheRead) {
    {
        auto hold = rig->bus.hold();
        reader->state().cut_reply[KvCmd::ReadBlock] = 10;
    }
    EXPECT_EQ(config->ReadConfig(), TError::KvErr);
}

TEST_P(ReaderConfigTest, WrongPinFailsUntilConfigKvfNamesTheReadersPin) {
    memory().set_pin(0x4242);
    EXPECT_EQ(config->ReadConfig(), TError::KvErr);
    EXPECT_EQ(Requests().size(), 1u);
    config->Setting().SettingsPin = 0x4242;
    EXPECT_EQ(config->ReadConfig(), TError::KvOk);
    ClearRequests();
    EXPECT_EQ(config->WriteConfig(), TError::KvOk);
    const auto requests = Requests();
    EXPECT_EQ(requests.front().second, (Bytes{kPinRead, 0x42, 0x42}));
    EXPECT_EQ(requests.back().second, (Bytes{kPinWrite, 0x42, 0x42}));
}

TEST_P(ReaderConfigTest, NoSelectedDeviceFailsWithoutTraffic) {
    config->SethidSerial(QString());
    const TError result = config->ReadConfig();
    if (GetParam() == TConType::CtIP) {
        EXPECT_EQ(result, TError::KvOk); // the terminal needs no device name
    } else {
        EXPECT_EQ(result, TError::KvErr);
        EXPECT_TRUE(reader->commands_seen().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(AllConnections, ReaderConfigTest,
                         ::testing::Values(TConType::CtCom, TConType::CtUsb, TConType::CtIP),
                         [](const ::testing::TestParamInfo<TConType>& info) {
                             switch (info.param) {
                             case TConType::CtCom:
                                 return "Com";
                             case TConType::CtUsb:
                                 return "Usb";
                             case TConType::CtIP:
                                 break;
                             }
                             return "Ip";
                         });

// Firmware before 3.14 takes a new bus address at once, so over COM the commit goes to the
// new address; the link's address is restored afterwards.
TEST(ReaderConfigAddress, OldFirmwareCommitsAtTheNewAddress) {
    const struct {
        std::uint16_t firmware;
        bool switches;
    } cases[] = {{0x030D, true}, {0x020F, true}, {0x030E, false}, {0x0400, false}};
    for (const auto& c : cases) {
        ComRig rig;
        kvsim::reader_identity identity;
        identity.firmware = c.firmware;
        simulated_reader& old = rig.bus.attach(0, identity);
        // The same reader once it has taken address 2: it accepts the commit there.
        simulated_reader& moved = rig.bus.attach(2);
        kvsim::on_recorded(moved, moved.state(), KvCmd::Pin, false,
                           [](kv::rbus::rbus_message&) { return simulated_reader::reply::ok(); });

        QTemporaryDir folder;
        TKvReaderConfig config(folder.path());
        rig.Aim(config);
        config.Waits().AfterWriteMs = 0;
        ASSERT_EQ(config.ReadConfig(), TError::KvOk);
        config.Version();
        KvSettingSet(config.KvRdrConfig, KvSetting("Addr"), 2);
        {
            auto hold = rig.bus.hold();
            old.state().requests.clear();
        }
        EXPECT_EQ(config.WriteConfig(), TError::KvOk) << std::hex << c.firmware;
        EXPECT_EQ(config.ComAdr(), 0);
        auto hold = rig.bus.hold();
        const auto& atOld = old.state().requests;
        const auto& atNew = moved.state().requests;
        ASSERT_FALSE(atOld.empty());
        EXPECT_EQ(atOld.front(), (std::pair<std::uint8_t, Bytes>{KvCmd::Pin, PinPayload(kPinRead)}));
        if (c.switches) {
            EXPECT_EQ(atOld.size(), 10u) << std::hex << c.firmware;
            ASSERT_EQ(atNew.size(), 1u);
            EXPECT_EQ(atNew.front(), (std::pair<std::uint8_t, Bytes>{KvCmd::Pin, PinPayload(kPinWrite)}));
        } else {
            EXPECT_EQ(atOld.size(), 11u) << std::hex << c.firmware;
            EXPECT_TRUE(atNew.empty());
        }
    }
}

// A cancel stops a write before its commit, whatever step it is at: nothing is committed and
// CommitSent says so. A commit sent but not answered fails the write, with CommitSent set.
TEST(ReaderConfigWrite, CancelStopsBeforeTheCommitAndCommitSentTellsTheRest) {
    ComRig rig;
    simulated_reader& reader = rig.bus.attach(0);
    QTemporaryDir folder;
    TKvReaderConfig config(folder.path());
    rig.Aim(config);
    config.Waits().AfterWriteMs = 0;
    ASSERT_EQ(config.ReadConfig(), TError::KvOk);
    KvSettingSet(config.KvRdrConfig, KvSetting("LockTime"), 42);

    const auto requests = [&] {
        auto hold = rig.bus.hold();
        return reader.state().requests.size();
    };
    // Cancelled once the reader has seen `allowed` settings requests of the write.
    for (std::size_t allowed : {0u, 1u, 4u, 10u}) {
        {
            auto hold = rig.bus.hold();
            reader.state().requests.clear();
        }
        config.SetCancelProc([&] { return requests() >= allowed; });
        EXPECT_EQ(config.WriteConfig(), TError::KvErr) << allowed;
        EXPECT_FALSE(config.CommitSent()) << allowed;
        EXPECT_EQ(requests(), allowed);
    }
    config.SetCancelProc(nullptr);
    EXPECT_EQ(reader.state().settings.commits(), 0u);
    EXPECT_NE(reader.state().settings.stored(0)[offsetof(TKvRdrConfig, LockTime)], 42);

    {
        auto hold = rig.bus.hold();
        reader.faults().commit = kvsim::unanswered_commit::applied;
    }
    EXPECT_EQ(config.WriteConfig(), TError::KvErr);
    EXPECT_TRUE(config.CommitSent());
    EXPECT_EQ(reader.state().settings.stored(0)[offsetof(TKvRdrConfig, LockTime)], 42);
    {
        auto hold = rig.bus.hold();
        reader.faults().commit = kvsim::unanswered_commit::none;
    }
    EXPECT_EQ(config.WriteConfig(), TError::KvOk);
    EXPECT_TRUE(config.CommitSent());
}

TEST(ReaderConfigTerminal, RefusedStopFailsAndReadingAlwaysResumes) {
    IpRig rig;
    rig.bus.attach(0);
    QTemporaryDir folder;
    TKvReaderConfig config(folder.path());
    rig.Aim(config);
    config.Waits() = {0, 0, 0, 0, 0};

    ASSERT_EQ(config.ReadConfig(), TError::KvOk);
    EXPECT_TRUE(rig.terminal.reading_cards());
    EXPECT_EQ(rig.terminal.last_request().path, QStringLiteral("/device/startReadCardNo"));

    rig.terminal.set_fault(kvsim::face_fault::internal_error_json, QStringLiteral("/device/stopReadCardNo"));
    rig.terminal.clear_requests();
    EXPECT_EQ(config.ReadConfig(), TError::KvErr);
    EXPECT_EQ(config.WriteConfig(), TError::KvErr);
    for (const auto& request : rig.terminal.requests())
        EXPECT_NE(request.path, QStringLiteral("/device/sendData"));
    EXPECT_EQ(rig.terminal.last_request().path, QStringLiteral("/device/startReadCardNo"));
}

TEST(ReaderConfigFile, FirstStartCreatesTheFolderAndWritesDefaultsAtExit) {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/config/KelvantoReaderConfig");
    {
        TKvReaderConfig config(folder);
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Config.kvf")));
        EXPECT_EQ(config.Setting().FxIp, QStringLiteral("10.0.0.150"));
        EXPECT_EQ(config.Setting().FxPass, QStringLiteral("40617395"));
    }
    QFile file(folder + QStringLiteral("/Config.kvf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json.value(QStringLiteral("fxIp")).toString(), QStringLiteral("10.0.0.150"));
    EXPECT_EQ(json.value(QStringLiteral("fxPass")).toString(), QStringLiteral("40617395"));
    EXPECT_EQ(json.value(QStringLiteral("firmwarePath")).toString(QStringLiteral("x")), QString());
    EXPECT_EQ(json.value(QStringLiteral("settingsPin")).toInt(), KvDefaultSettingsPin);
}

TEST(ReaderConfigFile, ProblemsOfTheFileAreKept) {
    QTemporaryDir root;
    {
        QFile file(root.path() + QStringLiteral("/Config.kvf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"fxIp": null, "settingsPin": 1e30})");
    }
    TKvReaderConfig config(root.path());
    EXPECT_EQ(config.ConfProblems().size(), 2);
    EXPECT_EQ(config.Setting().FxIp, QStringLiteral("10.0.0.150"));
    EXPECT_EQ(config.Setting().SettingsPin, KvDefaultSettingsPin);
}

TEST(ReaderConfigFile, SavedValuesComeBackAndGarbageSurvivesAnUntouchedRun) {
    QTemporaryDir root;
    {
        TKvReaderConfig config(root.path());
        config.Setting().FirmwarePath = QStringLiteral("/home/user/fw");
        config.Setting().FxIp = QStringLiteral("10.1.2.3");
    }
    {
        TKvReaderConfig config(root.path());
        EXPECT_EQ(config.Setting().FirmwarePath, QStringLiteral("/home/user/fw"));
        EXPECT_EQ(config.Setting().FxIp, QStringLiteral("10.1.2.3"));
    }
    const QString path = root.path() + QStringLiteral("/Config.kvf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ not json");
    }
    {
        TKvReaderConfig config(root.path());
        EXPECT_EQ(config.Setting().FxIp, QStringLiteral("10.0.0.150"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{ not json"));
}

} // namespace
