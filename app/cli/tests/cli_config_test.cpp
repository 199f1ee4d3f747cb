// read, write and reset against a simulated reader on a pseudo-terminal.
#include "cli_fixture.h"

#include "KvRdrLayout.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Command byte that WrittenBlocks matches against each request the simulated reader logged;
// requests with any other command byte are skipped.
constexpr std::uint8_t WriteBlockCommand = 0x13;

// Collects the payload of each logged request whose command is WriteBlockCommand, in the order the
// reader logged them. It reads reader.state() directly, so the caller decides whether the bus is
// held around it.
std::vector<std::vector<std::uint8_t>> WrittenBlocks(kvsim::simulated_reader& reader) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const auto& [command, payload] : reader.state().requests)
        if (command == WriteBlockCommand)
            blocks.push_back(payload);
    return blocks;
}

TEST_F(CliTest, ReadPrintsIdentitySettingsAndProfiles) {
    // Bank 0 is patched before the read, so each printed setting can be traced to the bytes put
    // here; WigLeng 34 must come back as the name "W34".
    Preset(offsetof(TKvRdrConfig, WigLeng), {34});
    Preset(offsetof(TKvRdrConfig, ContrFlag1), {0x01}); // DoorMode LongOpen, LongOnBut (inverted bit clear)
    Preset(offsetof(TKvRdrConfig, LockTime), {9});
    // The eight bytes are stored as 08 down to 01 and printed as "0102030405060708", so the text
    // reverses the byte order.
    Preset(offsetof(TKvRdrConfig, SpecCodes), {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    Preset(offsetof(TKvRdrConfig, RS485ModeAddPort), {0x47}); // RS485Mode 7, AddPortMode Kb

    // The identity comes from the reader the fixture attached: serial 0x0A1B2C3D prints as
    // "0A-1B-2C-3D", version word 0x030F as firmware "3.15", the third field 2 as "hw:2" and the
    // fourth field 15 as modelCode 15.
    const auto json = ReadJson(Com());
    const auto identity = json["identity"].toObject();
    EXPECT_EQ(identity["serialNumber"].toString(), "0A-1B-2C-3D");
    EXPECT_EQ(identity["version"].toString(), "KL-36 Multi | fw:3.15 hw:2");
    EXPECT_EQ(identity["modelCode"].toInt(), 15);
    EXPECT_EQ(identity["firmware"].toString(), "3.15");
    EXPECT_EQ(identity["capabilities"].toArray(),
              (QJsonArray{"HID_EM", "Temic", "Indala_Cotag", "MF", "USB_HID"}));

    const auto settings = json["settings"].toObject();
    EXPECT_EQ(settings["WigType"].toString(), "W34");
    EXPECT_EQ(settings["DoorMode"].toString(), "LongOpen");
    EXPECT_EQ(settings["LongOnBut"].toBool(), true);
    EXPECT_EQ(settings["LockTime"].toInt(), 9);
    EXPECT_EQ(settings["SpecCodesTemic"].toString(), "0102030405060708");
    EXPECT_EQ(settings["RS485Mode"].toInt(), 7) << "a value the enumeration does not name stays a number";
    EXPECT_EQ(settings["AddPortMode"].toString(), "Kb");
    // The door group ids print as an array of eight, the same count the write refuses to take in
    // any other size.
    EXPECT_EQ(settings["SOAADoorGroupId"].toArray().size(), 8);
    // Each of the three profile objects is printed with at least its IsUsed member.
    for (const char* profile : {"card", "mobile", "pay"})
        EXPECT_TRUE(json["profiles"].toObject()[profile].toObject().contains("IsUsed")) << profile;
}

// Writing back what was read leaves the reader as it was, also where it holds values the
// editor never offers and profile bytes no profile describes: the blocks go out as they came in.
TEST_F(CliTest, ReadThenWriteOfTheSameJsonRewritesTheSameBlocks) {
    // The fixture's WriteChangesOnlyTheMembersGiven test shows that an ordinary write stores 1
    // here. Presetting 1 makes the bank already hold what the write will put back, so the byte
    // compare can hold.
    Preset(offsetof(TKvRdrConfig, DefSettiing), {1});
    // No WigType name gives 40, so the read prints "W40", and the write must take it back while
    // the reader holds it.
    Preset(offsetof(TKvRdrConfig, WigLeng), {40});
    Preset(offsetof(TKvRdrConfig, KBSetting) + offsetof(TKvKBSetting, Flag), {0xF4}); // KBDigitCount 20
    Preset(offsetof(TKvRdrConfig, SOAASetting), {5});                                 // SOAAEn, not 1
    {
        // Bank 1 holds 160 bytes, which is five blocks of 32 bytes. That matches the five profile
        // blocks counted below.
        std::vector<std::uint8_t> profiles(160, 0);
        profiles[0] = 4;
        profiles[1] = 0x98; // a card profile, TransfDataType Uid
        std::fill(profiles.begin() + 2, profiles.begin() + 8, 0xA5);
        profiles[30] = 0x77; // past the keys
        profiles[97] = 0xC8; // slot 3, never examined
        // The bus is held around each direct touch of the reader's state, as the fixture's Bank
        // and Commands helpers also do.
        auto hold = bus.hold();
        // The bytes are stored straight into bank 1, because Preset only patches bank 0.
        ASSERT_TRUE(reader->state().settings.store(1, profiles));
    }
    // These snapshots are taken before the read, so the compare after the write covers the whole
    // round trip.
    const auto settingsBefore = Bank(0);
    const auto profilesBefore = Bank(1);
    const auto json = ReadJson(Com());
    EXPECT_EQ(json["settings"].toObject()["WigType"].toString(), "W40");
    EXPECT_EQ(json["settings"].toObject()["KBDigitCount"].toInt(), 20);
    {
        auto hold = bus.hold();
        // The request log is cleared so that WrittenBlocks sees only the frames that the write
        // sends.
        reader->state().requests.clear();
    }
    // The JSON that read printed goes back unchanged, through a file in the temporary folder.
    ASSERT_EQ(Run({"write", "--com", Port(), File("same.json", QJsonDocument(json).toJson())}), 0)
        << err.toStdString();
    EXPECT_EQ(Bank(0), settingsBefore);
    EXPECT_EQ(Bank(1), profilesBefore);
    auto hold = bus.hold();
    const auto written = WrittenBlocks(*reader);
    // Nine block writes are expected: five for the 160 profile bytes and four for the settings.
    ASSERT_EQ(written.size(), 9u) << "five profile blocks and four settings blocks";
    for (const auto& payload : written) {
        const std::uint8_t area = payload[0];
        // Byte 0 of a block-write payload is the area and bytes 1 and 2 are the block number, low
        // byte first; for example, 0x05 then 0x00 gives block 5.
        const std::uint16_t block = static_cast<std::uint16_t>(payload[1] | payload[2] << 8);
        const auto stored = reader->state().settings.stored_block(area, block);
        // The last 32 bytes of each payload must equal the block the reader now stores, so every
        // block went out as it came in.
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), payload.end() - 32))
            << "area " << int(area) << " block " << block;
    }
}

TEST_F(CliTest, WriteChangesOnlyTheMembersGiven) {
    const auto before = Bank(0);
    ASSERT_EQ(Run({"write", "--com", Port(),
                   File("edit.json", R"({"settings":{"LockTime":7,"WigType":"W34","SoundMode":2}})")}),
              0)
        << err.toStdString();
    // Only the bytes of the three given members, plus DefSettiing, may differ from the bank as it
    // was before.
    auto expected = before;
    expected[offsetof(TKvRdrConfig, LockTime)] = 7;
    expected[offsetof(TKvRdrConfig, WigLeng)] = 34;
    // SoundMode fills the two lowest bits of ContrFlag2, and the other bits are kept. For example,
    // a held 0x57 becomes 0x54 | 0x02 = 0x56.
    expected[offsetof(TKvRdrConfig, ContrFlag2)] = static_cast<std::uint8_t>((before[9] & ~0x03) | 0x02);
    expected[offsetof(TKvRdrConfig, DefSettiing)] = 1; // an ordinary write
    EXPECT_EQ(Bank(0), expected);
    const auto json = ReadJson(Com());
    // The value 2 written here is printed by name as "Off" when read back.
    EXPECT_EQ(json["settings"].toObject()["SoundMode"].toString(), "Off");
}

// A document with a bad member is refused before the reader hears anything.
TEST_F(CliTest, BadMembersAreRefusedBeforeAnyFrame) {
    // Each case pairs a document with a piece of the message that stderr must contain; a piece is
    // enough, because some messages go on to list values.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"settings":{"LockTime":256}})", "settings.LockTime: must be an integer from 0 to 255"},
        {R"({"settings":{"LockTime":-1}})", "settings.LockTime: must be an integer from 0 to 255"},
        {R"({"settings":{"LockTime":2.5}})", "settings.LockTime: must be an integer"},
        {R"({"settings":{"StartByte":16}})", "settings.StartByte: must be an integer from 0 to 15"},
        {R"({"settings":{"TrigMode":1}})", "settings.TrigMode: must be true or false"},
        {R"({"settings":{"KBBellCod":"0102030405060708090A"}})", "settings.KBBellCod: must be up to 16"},
        {R"({"settings":{"SOAADoorGroupId":[1,2,3]}})", "settings.SOAADoorGroupId: must be an array of 8"},
        {R"({"settings":{"Lock":7}})", "settings.Lock: unknown member"},
        {R"({"settings":{"LockTime":7},"extra":{}})", "extra: unknown member"},
        {R"({"profiles":{"card":{"CryptoKeyStr":"A0A1"}}})",
         "profiles.card.CryptoKeyStr: must be 12 hexadecimal"},
        {R"({"profiles":{"mobile":{"LiveTime":64}}})",
         "profiles.mobile.LiveTime: must be an integer from 0 to 63"},
        {R"({"profiles":{"wallet":{}}})", "profiles.wallet: unknown member"},
        // Value names are checked with the rest: a Wiegand length no name gives comes only from
        // a read of a reader that holds it.
        {R"({"settings":{"WigType":"W99"}})",
         "settings.WigType: must be one of W26, W32, W34, W42, W50, W58"},
        {R"({"settings":{"WigType":"W40"}})", "settings.WigType: must be one of W26"},
        {R"({"settings":{"WigType":"W1000"}})", "settings.WigType: must be one of W26"},
        {R"({"settings":{"DoorMode":"Open"}})", "settings.DoorMode: must be one of Normal, LongOpen, Block"},
        {R"({"profiles":{"card":{"TransfDataType":"All"}}})", "profiles.card.TransfDataType: must be one of"},
        {R"({"settings":[]})", "settings: must be an object"},
        {R"([1,2])", "must hold a JSON object"},
        {R"({"settings":)", "is not JSON"},
    };
    // Every bad document must end with status 2, the status these tests use for refused input, and
    // with its message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Run({"write", "--com", Port(), File("bad.json", c.json)}), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    }
    // After all the cases the reader's command log is still empty, so checking happens before the
    // port is used.
    EXPECT_TRUE(Commands().empty());
}

// The editor's narrower ranges are checked against what the reader holds: a value it already
// holds passes (so a read can be written back), a new one outside them writes nothing.
TEST_F(CliTest, EditorRangesAllowWhatTheReaderHolds) {
    // This sets KBTimeOut to 0, outside the editor's range. The write of 0 just below passes only
    // because the reader already holds that value.
    Preset(offsetof(TKvRdrConfig, KBSetting) + 9, {0}); // KBTimeOut 0, below the editor's 1
    EXPECT_EQ(Run({"write", "--com", Port(), File("same.json", R"({"settings":{"KBTimeOut":0}})")}), 0)
        << err.toStdString();
    // This snapshot is taken after the accepted write, so the refused write below can be shown to
    // change nothing.
    const auto before = Bank(0);
    {
        auto hold = bus.hold();
        reader->state().requests.clear();
    }
    // The value 11 lies outside the editor's 0 to 10 and is not what the reader holds, so the
    // command is refused with status 2.
    EXPECT_EQ(Run({"write", "--com", Port(), File("new.json", R"({"settings":{"KBDigitCount":11}})")}), 2);
    EXPECT_TRUE(err.contains(QLatin1String("settings.KBDigitCount: must be an integer from 0 to 10")))
        << err.toStdString();
    EXPECT_TRUE(WrittenBlocks(*reader).empty());
    EXPECT_EQ(Bank(0), before);

    // A Wiegand length none of the names gives is shown as such and taken back from what a read
    // printed (it holds `identity`), only while the reader holds it.
    const QString w40 =
        File("w40.json", R"({"identity":{"serialNumber":"0A-1B-2C-3D"},"settings":{"WigType":"W40"}})");
    // The reader does not hold 40 yet, so W40 is refused even though the document carries the
    // identity that a read prints.
    EXPECT_EQ(Run({"write", "--com", Port(), w40}), 2);
    EXPECT_TRUE(err.contains(QLatin1String("settings.WigType: must be one of W26, W32")))
        << err.toStdString();
    EXPECT_EQ(Bank(0), before);
    // Once WigLeng holds 40, the same file is accepted.
    Preset(offsetof(TKvRdrConfig, WigLeng), {40});
    EXPECT_EQ(Run({"write", "--com", Port(), w40}), 0) << err.toStdString();
    EXPECT_EQ(Run({"write", "--com", Port(), File("w26.json", R"({"settings":{"WigType":"W26"}})")}), 0);
    // A named length is written as its number, so "W26" stores 26.
    EXPECT_EQ(Bank(0)[offsetof(TKvRdrConfig, WigLeng)], 26);
}

TEST_F(CliTest, ResetWritesFactoryMarkAndEmptyProfiles) {
    // LockTime 5 and a used pay profile are written first, so the reset has values to keep and a
    // profile to clear.
    ASSERT_EQ(Run({"write", "--com", Port(),
                   File("p.json", R"({"settings":{"LockTime":5},"profiles":{"pay":{"IsUsed":true}}})")}),
              0);
    ASSERT_EQ(Run({"reset", "--com", Port()}), 0) << err.toStdString();
    const auto settings = Bank(0);
    // The reset stores 0 here, while an ordinary write stores 1.
    EXPECT_EQ(settings[offsetof(TKvRdrConfig, DefSettiing)], 0);
    EXPECT_EQ(settings[offsetof(TKvRdrConfig, LockTime)], 5) << "the rest is written as held";
    const auto profiles = Bank(1);
    // The reset leaves every byte of the profile bank at zero.
    EXPECT_TRUE(std::all_of(profiles.begin(), profiles.end(), [](auto b) { return b == 0; }));
}

TEST_F(CliTest, SecondReaderOnTheLineByItsAddress) {
    // A second reader is attached at address 2 on the same line as the fixture's reader at address
    // 0.
    auto& second = bus.attach(2, kvsim::reader_identity{0x00000002, 0x030F, 2, 20, 0});
    (void)second;
    // The address 2 picks the second reader. Without --addr the tool talks to address 0, as the
    // error text in SilentOrRefusingReaderGivesStatusOne shows.
    const auto json = ReadJson(Com() + QStringList{"--addr", "2"});
    EXPECT_EQ(json["identity"].toObject()["serialNumber"].toString(), "00-00-00-02");
    // Model code 20 is named "KL-44 Multi", where the fixture reader's 15 is "KL-36 Multi".
    EXPECT_EQ(json["identity"].toObject()["modelName"].toString(), "KL-44 Multi");
}

// A reader that stays silent, or one that refuses the settings PIN: status 1 and why.
TEST_F(CliTest, SilentOrRefusingReaderGivesStatusOne) {
    // The edit file is made before the faults are set, so that only the reader's answer decides
    // the outcome.
    const QString edit = File("e.json", R"({"settings":{"LockTime":1}})");
    {
        auto hold = bus.hold();
        // The fault is set under the bus hold, like every other change to the reader.
        reader->faults().silent = true;
    }
    EXPECT_EQ(Run({"read", "--com", Port()}), 1);
    EXPECT_TRUE(
        err.contains(QStringLiteral("reading the configuration failed: the reader at %1 address 0 does "
                                    "not answer")
                         .arg(Port())))
        << err.toStdString();
    // A write to the silent reader fails with status 1 as well, not 2, because the document itself
    // is valid.
    EXPECT_EQ(Run({"write", "--com", Port(), edit}), 1);
    EXPECT_TRUE(err.contains(QLatin1String("does not answer"))) << err.toStdString();
    {
        auto hold = bus.hold();
        reader->faults().silent = false;
        reader->state().settings.set_pin(0x1234); // no longer the program's PIN
    }
    EXPECT_EQ(Run({"read", "--com", Port()}), 1);
    EXPECT_TRUE(err.contains(QLatin1String("refused the request"))) << err.toStdString();
    // A port that cannot be opened says why.
    const QString missing = dir.filePath("no-such-port");
    // Each unopenable port is paired with the reason that the failure message must carry: a path
    // that does not exist, and a device that opens but is no serial line.
    const std::pair<QString, QString> unopenable[] = {
        {missing, "cannot open " + missing + ": no such file"},
        {"/dev/null", "cannot open /dev/null: not a serial port"},
    };
    for (const auto& [port, reason] : unopenable) {
        EXPECT_EQ(Run({"read", "--com", port}), 1);
        EXPECT_TRUE(err.contains("reading the configuration failed: " + reason)) << err.toStdString();
    }
}

TEST_F(CliTest, UsbReaderNotAttached) {
    // No simulated reader is attached over USB, so any serial number given here fails with status
    // 1.
    EXPECT_EQ(Run({"read", "--usb", "0A1B2C3D-NOT-HERE"}), 1);
    EXPECT_TRUE(
        err.contains(QLatin1String("no USB reader with serial number '0A1B2C3D-NOT-HERE' is attached")))
        << err.toStdString();
}

} // namespace
