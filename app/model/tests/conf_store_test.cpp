/*
 * Tests the store behind Config.kvf: where its folder lies, the permissions of folder and file,
 * the JSON layout Save writes, and how Load treats missing, mistyped, unknown and unparsable
 * content. It also checks that Save rewrites the file only for changed values, through a temporary
 * file that a rename puts in place. The fixture gives each test a fresh temporary root plus raw
 * read and write helpers.
 */
#include "KvConfFileIo.h"
#include "KvConfStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ConfStoreTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Two levels below the temporary root, so the store must create missing parents itself.
    QString folder() const { return root.path() + QStringLiteral("/cfg/KelvantoReaderConfig"); }

    void WriteRaw(const QByteArray& text) {
        ASSERT_TRUE(KvEnsureFolder(folder()));
        QFile f(folder() + QStringLiteral("/Config.kvf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QByteArray ReadRaw() {
        QFile f(folder() + QStringLiteral("/Config.kvf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What the next start of the program reads from the file.
    TConf Reread() const {
        TConf conf;
        TConfStore(folder()).Load(conf);
        return conf;
    }

    static unsigned Mode(const QString& path) {
        struct stat st {};
        // Only the permission bits are returned; a failed stat gives 0, which matches no expected
        // mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
};

TConf Sample() {
    TConf c;
    // A non-ASCII path lets the layout test check that the text is written as UTF-8 rather than
    // escaped.
    c.FirmwarePath = QStringLiteral("/home/u/прошивки");
    c.FxIp = QStringLiteral("10.0.0.7");
    c.FxPass = QStringLiteral("secret");
    c.ReaderConf = QStringLiteral("rc");
    // An empty member, so the layout test can check that empty values are still written.
    c.ReaderProf = QString();
    c.SettingsPin = 4242;
    return c;
}

TEST_F(ConfStoreTest, FirstStartCreatesPrivateFolderAndLoadsNothing) {
    TConfStore store(folder());
    TConf conf = Sample();
    store.Load(conf);
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(Mode(folder()), 0700u);
    EXPECT_EQ(conf, Sample());
    EXPECT_FALSE(QFile::exists(store.FilePath()));
}

TEST_F(ConfStoreTest, SaveWritesPrivateUtf8JsonInMemberOrder) {
    TConfStore store(folder());
    ASSERT_TRUE(store.Save(Sample()));
    EXPECT_EQ(Mode(store.FilePath()), 0600u);
    const QByteArray text = ReadRaw();
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.contains("\"/home/u/прошивки\""));
    EXPECT_TRUE(text.contains("\"readerProf\": \"\""));
    // Each name must appear after the one before it; a missing name gives -1 and fails EXPECT_GT.
    const char* order[] = {"firmwarePath", "fxIp", "fxPass", "readerConf", "readerProf", "settingsPin"};
    qsizetype last = -1;
    for (const char* name : order) {
        const qsizetype at = text.indexOf(QByteArray("\"") + name + "\"");
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_EQ(Reread(), Sample());
}

TEST_F(ConfStoreTest, MissingOrMistypedMembersKeepTheirValues) {
    // fxPass is a number and 70000 exceeds 65535, so both keep Sample's values and are reported.
    // The unknown member is ignored without a report.
    WriteRaw(R"({"fxIp": "1.2.3.4", "fxPass": 5, "settingsPin": 70000, "extra": true})");
    TConf conf = Sample();
    TConfStore store(folder());
    store.Load(conf);
    TConf expected = Sample();
    expected.FxIp = QStringLiteral("1.2.3.4");
    EXPECT_EQ(conf, expected);
    EXPECT_FALSE(store.Unreadable());
    const QString file = store.FilePath() + QStringLiteral(": ");
    EXPECT_EQ(
        store.Problems(),
        (QStringList{file + QStringLiteral("member \"fxPass\" is not a text and is ignored"),
                     file + QStringLiteral("member \"settingsPin\" is not an integer from 0 to 65535 and is "
                                           "ignored")}));
}

// A file is rewritten only for a changed value: the same values leave it byte for byte, however
// it is laid out and even when it could not be read; a first start writes one.
TEST_F(ConfStoreTest, SaveRewritesOnlyChangedValues) {
    TConfStore first(folder());
    TConf defaults;
    first.Load(defaults);
    first.SetBaseline(defaults);
    ASSERT_TRUE(first.Save(defaults));
    EXPECT_TRUE(QFile::exists(first.FilePath()));

    TConf readable = Sample();
    readable.FxIp = QStringLiteral("10.0.0.9");
    readable.SettingsPin = 7;
    const struct {
        QByteArray text;
        bool unreadable;
        TConf loaded;
    } cases[] = {
        {R"({"fxIp":"10.0.0.9",  "extra":1, "settingsPin": 7})", false, readable},
        {"{\"fxIp\": ", true, Sample()},
        {"[1, 2]", true, Sample()},
        {"\x01\x02", true, Sample()},
    };
    for (const auto& c : cases) {
        WriteRaw(c.text);
        TConfStore store(folder());
        TConf conf = Sample();
        store.Load(conf);
        EXPECT_EQ(store.Unreadable(), c.unreadable) << c.text.toStdString();
        EXPECT_EQ(conf, c.loaded) << c.text.toStdString();
        // With the baseline equal to the loaded values, Save must write nothing, so even
        // unreadable text stays as it was.
        store.SetBaseline(conf);
        EXPECT_TRUE(store.Save(conf));
        EXPECT_EQ(ReadRaw(), c.text);

        // One changed value forces a rewrite; the new file must then read back as the whole of
        // conf.
        conf.FxPass = QStringLiteral("new");
        EXPECT_TRUE(store.Save(conf));
        EXPECT_EQ(Reread(), conf) << c.text.toStdString();
    }
}

TEST_F(ConfStoreTest, ByteOrderMarkIsAccepted) {
    WriteRaw("\xEF\xBB\xBF{\"fxIp\": \"9.9.9.9\", \"settingsPin\": 17}");
    TConf conf;
    TConfStore(folder()).Load(conf);
    EXPECT_EQ(conf.FxIp, QStringLiteral("9.9.9.9"));
    EXPECT_EQ(conf.SettingsPin, 17);
}

TEST_F(ConfStoreTest, ValuesBeginningWithAByteOrderMarkCharacterSurviveSaveAndLoad) {
    TConf saved = Sample();
    // Values that start with, or contain, the character a byte-order mark decodes to must come
    // back whole, not stripped as a file mark.
    saved.FxPass = QString(QChar(0xFEFF)) + QStringLiteral("43f");
    saved.FxIp = QStringLiteral("1") + QChar(0xFEFF) + QStringLiteral("2");
    ASSERT_TRUE(TConfStore(folder()).Save(saved));
    TConf loaded;
    TConfStore(folder()).Load(loaded);
    EXPECT_EQ(loaded.FxPass, saved.FxPass);
    EXPECT_EQ(loaded.FxIp, saved.FxIp);
}

TEST_F(ConfStoreTest, CrashBeforeRenameLeavesTheOldFile) {
    TConfStore store(folder());
    ASSERT_TRUE(store.Save(Sample()));
    const QByteArray before = ReadRaw();

    TConf changed = Sample();
    changed.FxIp = QStringLiteral("10.9.9.9");
    const QString temp = KvWriteTempFile(store.FilePath(), QJsonDocument(changed.ToJson()).toJson());
    ASSERT_FALSE(temp.isEmpty());
    // The temporary file is already private before it takes the real name.
    EXPECT_EQ(Mode(temp), 0600u);
    // The process dies here: the rename never happens.
    EXPECT_EQ(ReadRaw(), before);
    EXPECT_EQ(Reread(), Sample());

    ASSERT_TRUE(KvReplaceFile(temp, store.FilePath()));
    EXPECT_EQ(Reread(), changed);
    // After the rename, no temporary file remains beside Config.kvf.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("Config.kvf")});
}

TEST_F(ConfStoreTest, FailedReplaceReportsFailureAndLeavesNoTemporaryFile) {
    // A directory in the file's place cannot be replaced by a rename.
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/Config.kvf/x")));
    TConfStore store(folder());
    EXPECT_FALSE(store.Save(Sample()));
    // The temporary file written for the failed save must have been removed.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

TEST(ConfFolder, FollowsXdgConfigHome) {
    // The previous value is kept so it can be restored afterward; an empty one is left unset.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
    EXPECT_EQ(KvUserConfigFolder(), QStringLiteral("/tmp/xdg-test/KelvantoReaderConfig"));
    // A relative value is ignored, and the home default applies as when the variable is unset.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(KvUserConfigFolder(), QDir::homePath() + QStringLiteral("/.config/KelvantoReaderConfig"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(KvUserConfigFolder(), QDir::homePath() + QStringLiteral("/.config/KelvantoReaderConfig"));
    if (!old.isEmpty())
        qputenv("XDG_CONFIG_HOME", old);
}

} // namespace
