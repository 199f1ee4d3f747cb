// The JSON Schema of `kvcfg schema` against what kvcfg itself does with a document: what `read`
// prints validates, and `write` and the schema refuse and take the same documents.
#include "cli_fixture.h"

#include "KvReaderConfig.h"

#include <QJsonDocument>
#include <QProcess>

namespace {

// One verdict per document, "valid" or "invalid: ...", from python3-jsonschema.
QStringList Validate(const QString& schema, const QStringList& documents) {
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{KVCFG_SCHEMA_VALIDATOR, schema} + documents);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString()
                                    << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class CliSchemaTest : public CliTest {
protected:
    QString Schema() {
        EXPECT_EQ(Run({"schema"}), 0) << err.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(out.toUtf8()).isObject());
        return File("schema.json", out.toUtf8());
    }
};

// What read prints validates, also of a reader holding values outside the editor's ranges and
// a Wiegand length that no value names; taken by hand, those values are refused.
TEST_F(CliSchemaTest, ReadOutputValidates) {
    const QString schema = Schema();
    ASSERT_EQ(Run({"read", "--com", Port()}), 0) << err.toStdString();
    const QString plain = File("plain.json", out.toUtf8());
    Preset(offsetof(TKvRdrConfig, WigLeng), {40});
    Preset(offsetof(TKvRdrConfig, KBSetting) + offsetof(TKvKBSetting, Flag), {20}); // KBDigitCount 20
    ASSERT_EQ(Run({"read", "--com", Port()}), 0) << err.toStdString();
    const QString odd = File("odd.json", out.toUtf8());
    const auto settings = QJsonDocument::fromJson(out.toUtf8()).object()["settings"].toObject();
    ASSERT_EQ(settings["WigType"].toString(), "W40");
    ASSERT_EQ(settings["KBDigitCount"].toInt(), 20);
    // The longest frame length the field holds.
    Preset(offsetof(TKvRdrConfig, WigLeng), {255});
    ASSERT_EQ(Run({"read", "--com", Port()}), 0) << err.toStdString();
    const QString longest = File("longest.json", out.toUtf8());
    const QString byHand = File("hand.json", R"({"settings":{"WigType":"W40"}})");
    // A file written by hand is held to the editor's range: the schema cannot know what a reader
    // holds, and write takes this one only because this reader holds 20.
    const QString byHandRange = File("range.json", R"({"settings":{"KBDigitCount":20}})");
    const QStringList verdicts = Validate(schema, {plain, odd, longest, byHand, byHandRange});
    ASSERT_EQ(verdicts.size(), 5);
    EXPECT_EQ(verdicts.mid(0, 3), QStringList({"valid", "valid", "valid"}));
    EXPECT_TRUE(verdicts[3].startsWith("invalid") && verdicts[3].contains("'WigType'"))
        << verdicts[3].toStdString();
    EXPECT_TRUE(verdicts[4].startsWith("invalid") && verdicts[4].contains("'KBDigitCount'"))
        << verdicts[4].toStdString();
    EXPECT_EQ(Run({"write", "--com", Port(), byHand}), 2);
    EXPECT_EQ(Run({"write", "--com", Port(), byHandRange}), 0) << err.toStdString();
}

// Each document write refuses for a value, the schema refuses; each it takes, the schema takes.
TEST_F(CliSchemaTest, SchemaRefusesWhatWriteRefuses) {
    const QString schema = Schema();
    const struct {
        const char* json;
        int status; // of `kvcfg write`
    } cases[] = {
        {R"({"settings":{"LockTime":256}})", 2},
        {R"({"settings":{"LockTime":-1}})", 2},
        {R"({"settings":{"LockTime":2.5}})", 2},
        {R"({"settings":{"LockTime":"10"}})", 2},
        {R"({"settings":{"StartByte":16}})", 2},
        {R"({"settings":{"TrigMode":1}})", 2},
        {R"({"settings":{"KBBellCod":"0102030405060708090A"}})", 2},
        {R"({"settings":{"KBBellCod":"01G2"}})", 2},
        {R"({"settings":{"SOAADoorGroupId":[1,2,3]}})", 2},
        {R"({"settings":{"SOAADoorGroupId":[1,2,3,4,5,6,7,65536]}})", 2},
        {R"({"settings":{"Lock":7}})", 2},
        {R"({"settings":{"LockTime":7},"extra":{}})", 2},
        {R"({"settings":[]})", 2},
        {R"({"profiles":{"card":{"CryptoKeyStr":"A0A1"}}})", 2},
        {R"({"profiles":{"card":{"TransfDataType":"All"}}})", 2},
        {R"({"profiles":{"mobile":{"LiveTime":64}}})", 2},
        {R"({"profiles":{"wallet":{}}})", 2},
        {R"({"settings":{"WigType":"W40"}})", 2},
        {R"({"settings":{"WigType":"W1000"}})", 2},
        {R"({"settings":{"WigType":6}})", 2},
        {R"({"identity":{"serialNumber":"0A-1B-2C-3D"},"settings":{"WigType":"W256"}})", 2},
        {R"({"settings":{"DoorMode":"Open"}})", 2},
        {R"({"settings":{"DoorMode":4}})", 2},
        {R"({"settings":{"RS485Mode":"Face"}})", 2},
        // Outside the editor's range, and the reader does not hold it.
        {R"({"settings":{"KBDigitCount":11}})", 2},
        {R"({"settings":{"KBDigitCount":32}})", 2},
        {R"({"settings":{"RS485Mode":11}})", 2},
        {R"({"settings":{"TimeOutKBW":101}})", 2},

        {R"({})", 0},
        {R"({"settings":{"LockTime":10,"WigType":"W34"}})", 0},
        {R"({"settings":{"LockTime":12.0}})", 0},
        {R"({"settings":{"WigType":2,"DoorMode":3,"AddPortMode":"Vcom"}})", 0},
        {R"({"settings":{"RS485Mode":"ASCII"}})", 0},
        {R"({"settings":{"RS485Mode":10,"QrMode":1}})", 0},
        {R"({"settings":{"KBBellCod":"","SpecCodesTemic":"0a1b"}})", 0},
        {R"({"settings":{"SOAADoorGroupId":[0,1,2,3,4,5,6,65535]}})", 0},
        // Read-only members are shown by read and ignored by write.
        {R"({"settings":{"DefSettiing":1,"Pincod":0}})", 0},
        {R"({"profiles":{"card":{"IsUsed":true,"CryptoKeyStr":"A0A1A2A3A4A5","AesKeyStr":"","TransfDataType":"Uid"}}})",
         0},
        {R"({"profiles":{"mobile":{"LiveTime":63,"AesKeyStr":"00112233445566778899AABBCCDDEEFF"},"pay":{}}})",
         0},
        {R"({"identity":{"serialNumber":"0A-1B-2C-3D"},"settings":{"WigType":"W26"}})", 0},
    };
    QStringList files;
    QStringList expected;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const QString file = File(QStringLiteral("case%1.json").arg(n++), c.json);
        ASSERT_EQ(Run({"write", "--com", Port(), file}), c.status) << err.toStdString();
        files << file;
        expected << (c.status == 0 ? QStringLiteral("valid") : QStringLiteral("invalid"));
    }
    const QStringList verdicts = Validate(schema, files);
    ASSERT_EQ(verdicts.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(verdicts[i].section(QLatin1Char(':'), 0, 0), expected[i])
            << cases[i].json << ": " << verdicts[i].toStdString();
}

} // namespace
