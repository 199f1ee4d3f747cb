// What kvcfg takes from files: the document given to `write`, and its own Config.kvf.
#include "cli_fixture.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// A FILE that is no small regular file is refused at once, before the reader hears a frame.
TEST_F(CliTest, HostileFilesAreRefusedBeforeAnyFrame) {
    const QString fifo = dir.filePath("fifo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString file;
        const char* message;
    } cases[] = {
        {dir.filePath("missing.json"), "No such file or directory"},
        {dir.path(), "it is a directory"},
        {fifo, "it is a FIFO, not a regular file"},
        {QStringLiteral("/dev/zero"), "it is not a regular file"},
        {File("big.json", "{\"settings\":{}}" + QByteArray(1024 * 1024, ' ')), "it is larger than 1 MiB"},
        {File("text.json", "LockTime=7"), "is not JSON"},
        {File("types.json", R"({"settings":{"LockTime":"7"}})"), "settings.LockTime: must be an integer"},
        {File("huge.json", R"({"settings":{"LockTime":1e30}})"), "settings.LockTime: must be an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(Run({"write", "--com", Port(), c.file}), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    }
    EXPECT_TRUE(Commands().empty());
}

class CliConfFileTest : public CliTest {
protected:
    QString ConfPath() const { return dir.filePath("Config.kvf"); }
    void WriteConf(const QByteArray& text) {
        QFile f(ConfPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray Conf() const {
        QFile f(ConfPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

// Commands that change none of the program's settings leave Config.kvf byte for byte, however
// it is laid out and whatever else it holds.
TEST_F(CliConfFileTest, ReadAndWriteLeaveConfigKvfAsItWas) {
    const QByteArray text = R"({"fxIp":"10.0.0.9",   "fxPass":"x","extra":[1,2],"settingsPin":0})";
    WriteConf(text);
    ASSERT_EQ(Run({"read", "--com", Port()}), 0) << err.toStdString();
    EXPECT_EQ(Conf(), text);
    ASSERT_EQ(Run({"write", "--com", Port(), File("e.json", R"({"settings":{"LockTime":3}})")}), 0)
        << err.toStdString();
    EXPECT_EQ(Conf(), text);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

// A member of the wrong type is named on stderr, not quietly read as a default, and the file
// stays for the user to mend.
TEST_F(CliConfFileTest, MistypedMembersAreReported) {
    const QByteArray text = R"({"fxPass": 5, "settingsPin": "0", "firmwarePath": "/fw"})";
    WriteConf(text);
    ASSERT_EQ(Run({"read", "--com", Port()}), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(ConfPath() + QStringLiteral(": member \"fxPass\" is not a text and is ignored")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("member \"settingsPin\" is not an integer from 0 to 65535")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("firmwarePath")));
    EXPECT_EQ(Conf(), text);

    WriteConf("{\"fxIp\": ");
    ASSERT_EQ(Run({"read", "--com", Port()}), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("does not hold a JSON object; its values are not used")))
        << err.toStdString();
    EXPECT_EQ(Conf(), "{\"fxIp\": ");
}

} // namespace
