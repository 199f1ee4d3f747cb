// The site commands run in-process against kvsim's simulated lines on pseudo-terminals: several
// lines of readers, with faults switched per reader as `kvsim --fault L:A=NAME` does.
#include "cli_site_fixture.h"

#include "KvRdrLayout.h"

#include "face_terminal.h"
#include "kvsim_options.h"
#include "kvsim_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The targets scan prints are the readers present, no more, in a stable order, and each one
// reaches the reader it names.
TEST_F(SiteTest, ScanFindsExactlyTheReadersPresent) {
    auto& site = Site({"--lines", "2", "--readers", "3", "--serial", "00000100", "--fault", "1:1=silent"});
    const QString one = Path(site, 0);
    const QString two = Path(site, 1);
    // Each case gives the targets passed to scan, the (line, address) of each row scan must print
    // in that order, the exit status, and text that err must contain.
    const struct {
        const char* name;
        QStringList targets;
        std::vector<std::pair<int, int>> found; // line, address
        int status;
        const char* err;
    } cases[] = {
        {"every address of both lines",
         {"--com", one, "--com", two},
         {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}},
         0,
         ""},
        {"lines in the order given",
         {"--com", two, "--com", one},
         {{1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 2}},
         0,
         ""},
        {"named addresses only", {"--com", two + "@2,0"}, {{1, 2}, {1, 0}}, 0, ""},
        {"a named address that is silent", {"--com", one + "@0,1"}, {{0, 0}}, 1, "address 1 does not answer"},
        {"a named address with no reader", {"--com", two + "@3"}, {}, 1, "address 3 does not answer"},
        {"a port that does not exist", {"--com", "/dev/kv-no-such-line"}, {}, 1, "/dev/kv-no-such-line"},
    };
    // Every case is a fresh scan run against the same site. Rows() gives the printed rows, each a
    // list of columns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A silent named address or a missing port still lets the answering readers be listed. The
        // run then ends with status 1 and names what failed in err.
        EXPECT_EQ(Run(QStringList{"scan"} + c.targets), c.status) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.err))) << err.toStdString();
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), c.found.size()) << out.toStdString();
        // Columns are target, serial number, model and firmware, in that order.
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const auto [line, address] = c.found[n];
            ASSERT_EQ(rows[n].size(), 4);
            EXPECT_EQ(rows[n][0], Target(site, line, address));
            EXPECT_EQ(rows[n][1],
                      QStringLiteral("00-00-01-%1").arg(line * 3 + address, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(rows[n][2], "KL-36 Multi (15)");
            EXPECT_EQ(rows[n][3], "3.15");
        }
    }

    // What scan prints as a target is what a single-reader command takes.
    ASSERT_EQ(Run({"scan", "--com", two, "--json"}), 0);
    const auto list = QJsonDocument::fromJson(out.toUtf8()).object()["readers"].toArray();
    ASSERT_EQ(list.size(), 3);
    for (const auto& item : list) {
        const auto o = item.toObject();
        // The printed target is split on spaces into the separate arguments a single-reader
        // command takes.
        const QStringList target = o["target"].toString().split(QLatin1Char(' '));
        // ReadJson reads through those arguments. A serial number equal to the one scan printed
        // shows that the target leads back to the same reader.
        EXPECT_EQ(ReadJson(target)["identity"].toObject()["serialNumber"], o["serialNumber"]);
        EXPECT_EQ(o["modelCode"].toInt(), 15);
    }
}

// A face terminal's reader is one more reader of the site, worked on beside the lines; a terminal
// that does not answer is reported.
TEST_F(SiteTest, FaceTerminalsAreReadersOfTheSite) {
    // The face terminal gets its own simulated bus with one reader at address 0. That reader's
    // identity carries serial 0x00C0FFEE, which backup prints and names its file as 00-C0-FF-EE.
    kvsim::simulated_bus faceBus;
    faceBus.attach(0, kvsim::reader_identity{0x00C0FFEE, 0x030F, 2, 20, 0});
    kvsim::face_terminal terminal;
    terminal.set_send_data_line(faceBus);
    // The terminal must be listening before its address and password are handed to backup.
    ASSERT_TRUE(terminal.listen());
    auto& site = Site({"--readers", "1"});
    const QString backups = dir.filePath("backups");

    EXPECT_EQ(Run({"backup", backups, "--face", terminal.address(), "--pass", terminal.password(), "--com",
                   Path(site, 0) + "@0", "--face", "127.0.0.1:1"}),
              1);
    const auto rows = Rows();
    // Rows follow the order the targets were given, then a summary row: three readers plus one
    // summary make 4.
    ASSERT_EQ(rows.size(), 4u) << out.toStdString();
    EXPECT_EQ(rows[0].value(0), Target(site, 0, 0));
    // A face reader's row is labelled by --face and the terminal's address, and its backup file is
    // named after its serial with dashes.
    EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"--face " + terminal.address(), "00-C0-FF-EE",
                                              "saved " + backups + "/00-C0-FF-EE.json"}));
    // The unanswering terminal still gets its own row, with no serial to show.
    EXPECT_EQ(rows[2].value(0), "--face 127.0.0.1:1");
    EXPECT_TRUE(rows[2].value(2).startsWith("not answering: ")) << rows[2].join('|').toStdString();
    // The unanswering terminal counts among the readers named, so 2 of 3 were saved.
    EXPECT_EQ(rows[3].join(' '), "2 of 3 readers saved to " + backups);
}

// Status 2 marks a usage error, apart from the 1 that a runtime failure gives. A missing port
// gives 1, as in the scan test, so /dev/x need not exist for these messages to appear.
TEST_F(SiteTest, TargetsNamedWronglyAreUsageErrors) {
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"scan"}, "no targets"},
        {{"scan", "--com", "/dev/x@4"}, "must be 0-3"},
        {{"scan", "--com", "/dev/x@1,1"}, "must be 0-3, each once"},
        {{"scan", "--com", "/dev/x", "--com", "/dev/x@1"}, "named twice"},
        {{"backup", "d", "--com", "/dev/x", "--pass", "p"}, "--pass goes with --face"},
        {{"apply", "f.json", "--com", "/dev/x", "--addr", "1"}, "unknown option '--addr'"},
        {{"diff", "a.json"}, "give B or a target"},
        {{"diff", "a.json", "b.json", "--com", "/dev/x"}, "not both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Every malformed command line must end with status 2 and the expected message.
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.error))) << err.toStdString();
    }
}

// Backing up, changing and restoring a site leaves every reader's memory as it was backed up.
TEST_F(SiteTest, BackupChangeRestoreReturnsEveryReaderToItsBackup) {
    // Two lines of two readers, four in all. Their default serials run 00-A1-B2-C3 to 00-A1-B2-C6,
    // by line and then by address.
    auto& site = Site({"--lines", "2", "--readers", "2"});
    const QStringList targets{"--com", Path(site, 0), "--com", Path(site, 1)};
    // Every reader configured once, as in the field: a write marks the settings it stores.
    ASSERT_EQ(Run(QStringList{"apply", File("first.json", R"({"settings":{"LockTime":3}})")} + targets), 0)
        << out.toStdString();
    // The memory of each (line, address) after the first apply is what restore must bring back
    // exactly.
    std::map<std::pair<int, int>, Memory> before;
    for (int line = 0; line < 2; ++line)
        for (std::uint8_t address = 0; address < 2; ++address)
            before[{line, address}] = MemoryOf(site, line, address);

    const QString backups = dir.filePath("backups");
    ASSERT_EQ(Run(QStringList{"backup", backups} + targets), 0) << err.toStdString();
    // The summary counts every reader saved out of every reader reached.
    EXPECT_TRUE(out.contains("4 of 4 readers saved to"));
    // Backup files are named by serial number alone, one per reader.
    EXPECT_EQ(QDir(backups).entryList(QDir::Files),
              (QStringList{"00-A1-B2-C3.json", "00-A1-B2-C4.json", "00-A1-B2-C5.json", "00-A1-B2-C6.json"}));
    QFile saved(QDir(backups).filePath("00-A1-B2-C6.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto document = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(document["foundAt"].toString(), Target(site, 1, 1));
    EXPECT_EQ(document["settings"].toObject()["LockTime"].toInt(), 3);

    // The change touches both settings and a profile. The following loop asserts that every
    // reader's memory now differs, so the restore has something to undo.
    ASSERT_EQ(Run(QStringList{"apply", File("change.json", R"({"settings":{"LockTime":9,"BeepOnKey":true},
                                                             "profiles":{"card":{"NumerBlock":4}}})")} +
                  targets),
              0)
        << out.toStdString();
    for (const auto& [where, memory] : before)
        EXPECT_NE(MemoryOf(site, where.first, static_cast<std::uint8_t>(where.second)), memory);

    // Each reader is restored from the file under its own serial number, and every row must say
    // written.
    ASSERT_EQ(Run(QStringList{"restore", backups} + targets), 0) << out.toStdString() << err.toStdString();
    EXPECT_EQ(Rows().size(), 4u);
    for (const auto& row : Rows())
        EXPECT_EQ(row.value(2), "written");
    // After the restore, each reader's memory must equal what was captured before the backup.
    for (const auto& [where, memory] : before) {
        SCOPED_TRACE(testing::Message() << "line " << where.first << " address " << where.second);
        EXPECT_EQ(MemoryOf(site, where.first, static_cast<std::uint8_t>(where.second)), memory);
    }

    // Restored twice, nothing more is sent to write.
    ASSERT_EQ(Run(QStringList{"restore", backups} + targets), 0);
    // A second restore finds the memory already matching each backup, so every row says unchanged.
    for (const auto& row : Rows())
        EXPECT_EQ(row.value(2), "unchanged");
}

TEST_F(SiteTest, BackupKeepsAnotherReadersFileAndRestoreNeedsTheReadersOwn) {
    // One line with two readers: C3 at address 0 and C4 at address 1.
    auto& site = Site({"--readers", "2"});
    const QString backups = dir.filePath("backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    // A file under the first reader's name that holds the second reader's configuration.
    ASSERT_EQ(Run({"read", "--com", Path(site, 0), "--addr", "1"}), 0);
    const QByteArray foreign = out.toUtf8();
    File("backups/00-A1-B2-C3.json", foreign);

    // Naming only the port backs up both addresses. The planted file makes the first one fail, so
    // the status is 1.
    EXPECT_EQ(Run({"backup", backups, "--com", Path(site, 0)}), 1);
    const auto rows = Rows();
    // There is one row per reader, then the summary.
    ASSERT_EQ(rows.size(), 3u) << out.toStdString();
    EXPECT_TRUE(rows[0].value(2).startsWith("not saved: ")) << rows[0].join('|').toStdString();
    EXPECT_TRUE(rows[0].value(2).contains("holds another reader's configuration"));
    EXPECT_EQ(rows[1].value(2), "saved " + backups + "/00-A1-B2-C4.json");
    EXPECT_EQ(rows[2].join(' '), "1 of 2 readers saved to " + backups);
    QFile kept(QDir(backups).filePath("00-A1-B2-C3.json"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The planted file must still hold exactly what was planted.
    EXPECT_EQ(kept.readAll(), foreign);
    // No name with a suffix after .json and no hidden file may remain, so any file used while
    // saving has been removed.
    EXPECT_TRUE(QDir(backups).entryList({"*.json.*", ".*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file is left behind";

    // Restoring from that folder writes the second reader and touches the first not at all.
    const auto first = MemoryOf(site, 0, 0);
    // The simulated reader counts its commits. An equal count afterwards shows no commit reached
    // it.
    const unsigned commits = site.line_bus(0).reader(0).state().settings.commits();
    // The first reader is refused because its file holds another reader's configuration. The
    // second reader's file was just saved from it, so that reader is unchanged. One refusal makes
    // the status 1.
    EXPECT_EQ(Run({"restore", backups, "--com", Path(site, 0)}), 1);
    ASSERT_EQ(Rows().size(), 2u) << out.toStdString();
    EXPECT_TRUE(Rows()[0].value(2).startsWith("not restored: ")) << out.toStdString();
    EXPECT_EQ(Rows()[1].value(2), "unchanged");
    EXPECT_EQ(MemoryOf(site, 0, 0), first);
    EXPECT_EQ(site.line_bus(0).reader(0).state().settings.commits(), commits);
}

// What is in a folder other than a file of ours, stated by its name.
struct TEntryState {
    bool exists = false;
    bool link = false;
    QByteArray content;
    mode_t mode = 0;
    uid_t owner = 0;
    ino_t inode = 0;
    bool operator==(const TEntryState&) const = default;
};

// FolderState maps each name in the folder, hidden and system entries included, to its snapshot.
// lstat does not follow links, so a link is recorded as itself. An entry that vanishes between the
// listing and lstat is skipped.
std::map<QString, TEntryState> FolderState(const QString& folder) {
    std::map<QString, TEntryState> state;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0)
            continue;
        TEntryState entry{true, S_ISLNK(info.st_mode), {}, info.st_mode, info.st_uid, info.st_ino};
        QFile file(QString::fromLocal8Bit(path));
        // S_ISREG is tested before open, so a FIFO is never opened; opening one for reading would
        // wait for a writer.
        if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
            entry.content = file.readAll();
        state[name] = entry;
    }
    return state;
}

// A backup never goes through what is planted under a reader's name: a link (dangling, to another
// folder's backup, to a file of another owner), a FIFO or a folder is kept, the reader is not
// saved (or not written, for apply --backup) with the reason, and nothing outside the folder changes.
TEST_F(SiteTest, PlantedBackupNamesAreKeptAndNothingOutsideChanges) {
    auto& site = Site({"--readers", "1"});
    const QString backups = dir.filePath("planted");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_EQ(Run({"read", "--com", Path(site, 0), "--addr", "0"}), 0);
    // This is a real document of the only reader, used to plant a link whose target looks like a
    // valid backup of it.
    const QByteArray ownBackup = out.toUtf8();
    // plantFile writes into the outside folder with mode 0644. When asked for another owner and
    // running as root, it gives the file to other user and group ids; otherwise the owner stays
    // the test's own.
    const auto plantFile = [&](const QString& name, const QByteArray& content, bool otherOwner) {
        File("outside/" + name, content);
        const QByteArray path = QFile::encodeName(QDir(outside).filePath(name));
        ASSERT_EQ(::chmod(path.constData(), 0644), 0);
        if (otherOwner && ::geteuid() == 0) {
            ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        }
    };
    // These are the reasons the outcome must give right after the planted path.
    const QString link = "is a symbolic link, not a backup; it was kept";
    const QString notFile = "is not a regular file; it was kept";
    // Each case plants, at the name the reader's backup would take, a link or an entry that is not
    // a regular file.
    const struct {
        const char* name;
        std::function<void(const QByteArray& at)> plant;
        QString reason;
    } cases[] = {
        {"dangling link",
         [&](const QByteArray& at) {
             // The link points at a file that does not yet exist outside. Following it would
             // create that file, which the outside snapshot would catch.
             ASSERT_EQ(::symlink(QFile::encodeName(outside + "/new.json").constData(), at.constData()), 0);
         },
         link},
        {"link to another folder's backup",
         [&](const QByteArray& at) {
             plantFile("00-A1-B2-C3.json", ownBackup, false);
             ASSERT_EQ(
                 ::symlink(QFile::encodeName(outside + "/00-A1-B2-C3.json").constData(), at.constData()), 0);
         },
         link},
        {"link to a file of another owner",
         [&](const QByteArray& at) {
             plantFile("theirs.json", "{}", true);
             ASSERT_EQ(::symlink(QFile::encodeName(outside + "/theirs.json").constData(), at.constData()), 0);
         },
         link},
        {"FIFO", [](const QByteArray& at) { ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); }, notFile},
        {"folder", [](const QByteArray& at) { ASSERT_EQ(::mkdir(at.constData(), 0700), 0); }, notFile},
    };
    // Every case runs for backup and again for apply --backup. Both folders are recreated each
    // time, so no case sees an earlier case's plant.
    for (const bool apply : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (apply ? " (apply --backup)" : " (backup)"));
            QDir(backups).removeRecursively();
            QDir(outside).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(backups));
            ASSERT_TRUE(QDir().mkpath(outside));
            // The plant goes at 00-A1-B2-C3.json, the name the site's only reader's backup takes.
            const QString at = QDir(backups).filePath("00-A1-B2-C3.json");
            c.plant(QFile::encodeName(at));
            // Snapshots are taken after planting. The run must leave both folders and the reader's
            // memory exactly as they were.
            const auto outsideBefore = FolderState(outside);
            const auto backupsBefore = FolderState(backups);
            const auto memory = MemoryOf(site, 0, 0);
            const QStringList args =
                apply ? QStringList{"apply",    File("lock.json", R"({"settings":{"LockTime":7}})"),
                                    "--backup", backups,
                                    "--com",    Path(site, 0)}
                      : QStringList{"backup", backups, "--com", Path(site, 0)};
            EXPECT_EQ(Run(args), 1) << out.toStdString();
            ASSERT_FALSE(Rows().empty());
            const QString outcome = Rows()[0].value(2);
            // When its backup cannot be saved, apply --backup does not write the reader, and the
            // backup's reason follows "not written: no backup: ".
            EXPECT_TRUE(outcome.startsWith(apply ? "not written: no backup: " : "not saved: "))
                << outcome.toStdString();
            EXPECT_TRUE(outcome.contains(at + " " + c.reason)) << outcome.toStdString();
            EXPECT_EQ(FolderState(outside), outsideBefore);
            EXPECT_EQ(FolderState(backups), backupsBefore) << "what was planted is kept, nothing is left";
            EXPECT_EQ(MemoryOf(site, 0, 0), memory);
        }
    }
}

// A new backup and the folder made for it are private to their owner.
TEST_F(SiteTest, BackupsAndTheirNewFoldersArePrivate) {
    auto& site = Site({"--readers", "1"});
    // None of the three folder levels exist yet, and backup creates each of them.
    const QString backups = dir.filePath("made/for/backups");
    ASSERT_EQ(Run({"backup", backups, "--com", Path(site, 0)}), 0) << err.toStdString();
    // Every created level, not only the last, must have mode 0700 exactly. Masking with 07777
    // keeps the permission and special bits and drops the file-type bits.
    for (const QString& folder : {dir.filePath("made"), dir.filePath("made/for"), backups}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
    }
    struct stat info {};
    // lstat confirms a regular file, not a link, with mode 0600.
    ASSERT_EQ(::lstat(QFile::encodeName(backups + "/00-A1-B2-C3.json").constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A backup written again replaces the file with a new private one.
    ASSERT_EQ(::chmod(QFile::encodeName(backups + "/00-A1-B2-C3.json").constData(), 0644), 0);
    ASSERT_EQ(Run({"backup", backups, "--com", Path(site, 0)}), 0) << err.toStdString();
    ASSERT_EQ(::lstat(QFile::encodeName(backups + "/00-A1-B2-C3.json").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A silent reader and a refusing one are each reported; the others are written all the same, and
// the refusing one keeps what it held.
TEST_F(SiteTest, ApplyReportsEachReaderAndWritesTheOthers) {
    auto& site =
        Site({"--lines", "2", "--readers", "2", "--fault", "1:1=silent", "--fault", "2:0=refuse-write"});
    // The refusing reader's memory must stay as it is through both the dry run and the real apply.
    const auto refusing = MemoryOf(site, 1, 0);
    const QString file = File("lock.json", R"({"settings":{"LockTime":5}})");
    const QStringList targets{"--com", Path(site, 0) + "@0,1", "--com", Path(site, 1)};

    // A dry run still reads each reader to find what would change, so the silent reader fails it
    // with status 1.
    ASSERT_EQ(Run(QStringList{"apply", file, "--dry-run"} + targets), 1) << "the silent reader";
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u) << out.toStdString();
    // "0 -> 5" is the value the reader holds, then the value from the file.
    EXPECT_EQ(rows[0].value(2), "would write settings.LockTime: 0 -> 5");
    EXPECT_TRUE(rows[1].value(2).startsWith("not answering: ")) << rows[1].join('|').toStdString();
    // The refusing reader shows a would-write, because a dry run sends no write for it to refuse.
    EXPECT_EQ(rows[2].value(2), "would write settings.LockTime: 0 -> 5") << "a dry run sends no write";
    EXPECT_EQ(MemoryOf(site, 1, 0), refusing);
    EXPECT_EQ(ReadJson({"--com", Path(site, 0)})["settings"].toObject()["LockTime"].toInt(), 0);

    EXPECT_EQ(Run(QStringList{"apply", file} + targets), 1);
    rows = Rows();
    ASSERT_EQ(rows.size(), 4u) << out.toStdString();
    // The silent reader has no serial number to show, so its serial column is "-".
    const struct {
        QString target;
        QString serial;
        const char* outcome;
    } expected[] = {
        {Target(site, 0, 0), "00-A1-B2-C3", "written"},
        {Target(site, 0, 1), "-", "not answering: "},
        {Target(site, 1, 0), "00-A1-B2-C5", "refused: "},
        {Target(site, 1, 1), "00-A1-B2-C6", "written"},
    };
    for (std::size_t n = 0; n < rows.size(); ++n) {
        SCOPED_TRACE(rows[n].join('|').toStdString());
        EXPECT_EQ(rows[n].value(0), expected[n].target);
        EXPECT_EQ(rows[n].value(1), expected[n].serial);
        EXPECT_TRUE(rows[n].value(2).startsWith(QLatin1String(expected[n].outcome)));
    }
    EXPECT_TRUE(rows[1].value(2).contains("does not answer"));
    EXPECT_TRUE(rows[2].value(2).contains("refused the request"));
    // The refusing reader keeps every byte it held, and the other readers still get LockTime 5.
    EXPECT_EQ(MemoryOf(site, 1, 0), refusing) << "never half-written";
    // The second line's reader at address 1 is read with --addr 1.
    for (const auto& target :
         {QStringList{"--com", Path(site, 0)}, QStringList{"--com", Path(site, 1), "--addr", "1"}})
        EXPECT_EQ(ReadJson(target)["settings"].toObject()["LockTime"].toInt(), 5);
}

// A read document applied to a site: what identifies each reader (its bus address, its door)
// stays its own, and each reader's line tells what was kept; only --write-identity writes it, and
// restore puts each reader's own back.
TEST_F(SiteTest, ApplyKeepsWhatIdentifiesEachReader) {
    auto& site = Site({"--lines", "2", "--readers", "2"});
    const QStringList targets{"--com", Path(site, 0) + "@0,1", "--com", Path(site, 1) + "@0,1"};
    QJsonObject document = ReadJson({"--com", Path(site, 0)});
    QJsonObject settings = document["settings"].toObject();
    ASSERT_EQ(settings["Addr"].toInt(), 0);
    settings["LockTime"] = 7;
    settings["SOAADorId"] = 12;
    document["settings"] = settings;
    const QString file = File("r.json", QJsonDocument(document).toJson());
    const QString backups = dir.filePath("backups");
    // The backup is taken before any apply, so the final restore can bring each reader's own
    // identity back.
    ASSERT_EQ(Run(QStringList{"backup", backups} + targets), 0) << err.toStdString();
    std::map<std::pair<int, int>, Memory> before;
    for (int line = 0; line < 2; ++line)
        for (std::uint8_t address = 0; address < 2; ++address)
            before[{line, address}] = MemoryOf(site, line, address);

    // Readers at address 0 already hold Addr 0, so only the door is kept. Readers at address 1
    // also keep their Addr of 1.
    const QString door = QStringLiteral("settings.SOAADorId kept at 0, not 12");
    const QString addr = QStringLiteral("settings.Addr kept at 1, not 0");
    // The cases run in order and share the site's state. The dry run writes nothing (LockTime 0),
    // apply writes 7, applying again changes nothing, and --write-identity then writes Addr 0 and
    // door 12 to all four readers.
    const struct {
        const char* name;
        QStringList extra;
        QString atZero; // outcome of the readers at address 0
        QString atOne;  // and at address 1
        int lockTime;   // then held
        bool identityWritten;
    } cases[] = {
        {"dry run",
         {"--dry-run"},
         "would write settings.LockTime: 0 -> 7; " + door,
         "would write settings.LockTime: 0 -> 7; " + addr + "; " + door,
         0,
         false},
        {"apply", {}, "written; " + door, "written; " + addr + "; " + door, 7, false},
        {"applied again", {}, "unchanged; " + door, "unchanged; " + addr + "; " + door, 7, false},
        {"--write-identity", {"--write-identity"}, "written", "written", 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(QStringList{"apply", file} + targets + c.extra), 0)
            << out.toStdString() << err.toStdString();
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 4u) << out.toStdString();
        for (int line = 0; line < 2; ++line)
            for (int address = 0; address < 2; ++address) {
                SCOPED_TRACE(testing::Message() << "line " << line << " address " << address);
                EXPECT_EQ(rows[2 * line + address].value(2), address == 0 ? c.atZero : c.atOne);
                const auto memory = MemoryOf(site, line, static_cast<std::uint8_t>(address)).first;
                // Fields are checked in the raw configuration bytes at their offsetof positions in
                // TKvRdrConfig. After --write-identity, the reader at address 1 holds Addr 0.
                EXPECT_EQ(memory[offsetof(TKvRdrConfig, Addr)], c.identityWritten ? 0 : address);
                EXPECT_EQ(memory[offsetof(TKvRdrConfig, SOAASetting) + offsetof(TKvSOAASetting, DorId)],
                          c.identityWritten ? 12 : 0);
                EXPECT_EQ(memory[offsetof(TKvRdrConfig, LockTime)], c.lockTime);
            }
    }

    // Each reader its own backup: the address and door it had come back with the rest.
    ASSERT_EQ(Run(QStringList{"restore", backups} + targets), 0) << out.toStdString() << err.toStdString();
    for (const auto& row : Rows())
        EXPECT_EQ(row.value(2), "written");
    for (auto [where, memory] : before) {
        // The snapshot was taken before any write, so it lacks the mark. Restore writes, which
        // sets DefSettiing to 1, and the expected bytes are adjusted to match.
        memory.first[offsetof(TKvRdrConfig, DefSettiing)] = 1; // the mark every write leaves
        EXPECT_EQ(MemoryOf(site, where.first, static_cast<std::uint8_t>(where.second)), memory);
    }
}

// Two readers that report one serial number (a factory fault, a replaced board): both are told,
// no file is shared between them, and restore writes neither.
TEST_F(SiteTest, ReadersSharingASerialNumberNeverShareAFile) {
    auto& site = Site({"--lines", "2", "--readers", "1", "--fault", "2:0=serial=00A1B2C3"});
    const QStringList targets{"--com", Path(site, 0) + "@0", "--com", Path(site, 1) + "@0"};
    const QString one = Target(site, 0, 0);
    const QString two = Target(site, 1, 0);
    const QString backups = dir.filePath("backups");
    const QString restorable = dir.filePath("restorable");
    ASSERT_TRUE(QDir().mkpath(restorable));
    ASSERT_EQ(Run({"read", "--com", Path(site, 0)}), 0);
    // restorable holds a valid backup of the first reader under that shared serial's name. Restore
    // can then fail only because two readers claim the name.
    File("restorable/00-A1-B2-C3.json", out.toUtf8());
    const QString lockTime = File("lock.json", R"({"settings":{"LockTime":4}})");
    const Memory first = MemoryOf(site, 0, 0);
    const Memory second = MemoryOf(site, 1, 0);

    const struct {
        const char* name;
        QStringList args;
        const char* outcome; // of both readers
        const char* why;
        bool written;
    } cases[] = {
        {"backup", {"backup", backups}, "not saved: ", ": one file cannot hold both", false},
        {"apply with a backup",
         {"apply", lockTime, "--backup", backups},
         "not written: no backup: ",
         ": one file cannot hold both",
         false},
        {"restore",
         {"restore", restorable},
         "not restored: ",
         ": which backup is whose cannot be told",
         false},
        {"apply without a backup shares no file", {"apply", lockTime}, "written", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the apply without a backup succeeds, with status 0; every other case ends with
        // status 1.
        EXPECT_EQ(Run(c.args + targets), c.written ? 0 : 1) << out.toStdString();
        const auto rows = Rows();
        ASSERT_GE(rows.size(), 2u) << out.toStdString();
        for (int n = 0; n < 2; ++n) {
            // Both rows show the shared serial. Each row's message names the other reader's
            // target.
            EXPECT_EQ(rows[n].value(1), "00-A1-B2-C3");
            const QString other = n == 0 ? two : one;
            const QString expected =
                c.written ? QString::fromLatin1(c.outcome)
                          : QStringLiteral("%1the reader at %2 also reports serial number 00-A1-B2-C3%3")
                                .arg(QLatin1String(c.outcome), other, QLatin1String(c.why));
            EXPECT_EQ(rows[n].value(2), expected);
        }
        // The warning naming both targets goes to err in every case, even the apply that writes
        // both readers.
        EXPECT_TRUE(err.contains(QStringLiteral("warning: the readers at %1 and %2 report one serial number, "
                                                "00-A1-B2-C3")
                                     .arg(one, two)))
            << err.toStdString();
        // No backup file is ever made under the shared serial.
        EXPECT_FALSE(QFileInfo::exists(QDir(backups).filePath("00-A1-B2-C3.json")));
        // Where nothing was written, both readers' memory must be what it was before the cases
        // began.
        if (!c.written) {
            EXPECT_EQ(MemoryOf(site, 0, 0), first);
            EXPECT_EQ(MemoryOf(site, 1, 0), second);
        }
    }
}

// A commit the reader answers with an error is a refusal on its line, never a success.
TEST_F(SiteTest, ApplyTellsARefusedCommit) {
    // One line with two readers; fault 1:1 makes address 1 answer its commit with an error.
    auto& site = Site({"--readers", "2", "--fault", "1:1=refuse-commit"});
    const Memory refusing = MemoryOf(site, 0, 1);
    EXPECT_EQ(
        Run({"apply", File("lock.json", R"({"settings":{"LockTime":6}})"), "--com", Path(site, 0) + "@0,1"}),
        1);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u) << out.toStdString();
    EXPECT_EQ(rows[0].value(2), "written");
    // The refusal says the commit failed, and that reading the reader back still shows the old
    // settings.
    EXPECT_TRUE(rows[1].value(2).startsWith("refused: writing the configuration failed at the commit: "))
        << rows[1].join('|').toStdString();
    EXPECT_TRUE(rows[1].value(2).contains("reading it back shows the old settings"));
    // Blocks sent without a successful commit leave the memory as it was.
    EXPECT_EQ(MemoryOf(site, 0, 1), refusing);
}

// FILE is judged before any reader hears a byte.
TEST_F(SiteTest, ApplyOfABadFileContactsNoReader) {
    auto& site = Site({"--lines", "2", "--readers", "1"});
    const struct {
        const char* name;
        QByteArray content;
        const char* error;
    } cases[] = {
        {"unknown member", R"({"settings":{"LockTime":5,"Bogus":1}})", "settings.Bogus: unknown member"},
        {"unknown profile", R"({"profiles":{"door":{}}})", "profiles.door: unknown member"},
        {"wrong type", R"({"settings":{"BeepOnKey":"yes"}})", "settings.BeepOnKey: must be true or false"},
        {"not JSON", "{\"settings\":", "is not JSON"},
        {"unknown value name", R"({"settings":{"WigType":"W99"}})", "settings.WigType: must be one of W26"},
    };
    // A bad file is rejected with status 2 and nothing printed on out. Neither reader receives any
    // request, and the --backup folder is never created, so the file is judged before any backup
    // or contact.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run({"apply", File("bad.json", c.content), "--com", Path(site, 0), "--com", Path(site, 1),
                       "--backup", dir.filePath("never")}),
                  2);
        EXPECT_TRUE(err.contains(QLatin1String(c.error))) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
        // Requests counts what each simulated reader received.
        EXPECT_EQ(Requests(site, 0, 0) + Requests(site, 1, 0), 0u);
        EXPECT_FALSE(QDir(dir.filePath("never")).exists());
    }
}

TEST_F(SiteTest, OnlyModelWritesThatModelAlone) {
    auto& multi = Site({"--readers", "2", "--model", "15"});
    // A second site with model 20 uses its own serial base. Otherwise both sites would report the
    // same default serials and hit the shared-serial refusal.
    auto& other = Site({"--readers", "1", "--model", "20", "--serial", "00000200"});
    const auto untouched = MemoryOf(multi, 0, 1);
    EXPECT_EQ(Run({"apply", File("lock.json", R"({"settings":{"LockTime":6}})"), "--only-model", "20",
                   "--com", Path(multi, 0), "--com", Path(other, 0)}),
              0)
        << out.toStdString() << err.toStdString();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Readers of any other model get a skipped row naming their model, and their memory is left
    // untouched.
    EXPECT_EQ(rows[0].value(2), "skipped: model 15");
    EXPECT_EQ(rows[1].value(2), "skipped: model 15");
    EXPECT_EQ(rows[2].value(2), "written");
    EXPECT_EQ(MemoryOf(multi, 0, 1), untouched);
    EXPECT_EQ(ReadJson({"--com", Path(other, 0)})["settings"].toObject()["LockTime"].toInt(), 6);
    // --only-model given KL-36, where the run above gave the code 20, ends with status 2.
    EXPECT_EQ(Run({"apply", "x.json", "--com", Path(other, 0), "--only-model", "KL-36"}), 2);
}

TEST_F(SiteTest, DiffTellsTheMembersThatDifferWithBothValues) {
    const QString a = File(
        "a.json", R"({"settings":{"LockTime":5,"BeepOnKey":true},"profiles":{"card":{"NumerBlock":4}}})");
    // Each b is compared with a. Status 0 means no difference and 1 means a difference. Each
    // output line is the member's path, a's value and b's value separated by tabs, plus a note for
    // members that identify a reader.
    const struct {
        const char* name;
        QByteArray b;
        int status;
        QStringList lines;
    } cases[] = {
        {"equal, members in another order",
         R"({"profiles":{"card":{"NumerBlock":4}},"settings":{"BeepOnKey":true,"LockTime":5}})",
         0,
         {}},
        {"where a backup found its reader is no difference",
         R"({"foundAt":"--com /dev/x --addr 1","settings":{"LockTime":5,"BeepOnKey":true},"profiles":{"card":{"NumerBlock":4}}})",
         0,
         {}},
        {"values differ",
         R"({"settings":{"LockTime":7,"BeepOnKey":false},"profiles":{"card":{"NumerBlock":4}}})",
         1,
         {"settings.BeepOnKey\ttrue\tfalse", "settings.LockTime\t5\t7"}},
        {"a member that identifies a reader is marked",
         R"({"settings":{"LockTime":5,"BeepOnKey":true,"Addr":1,"SOAADorId":3},"profiles":{"card":{"NumerBlock":4}}})",
         1,
         {"settings.Addr\t(absent)\t1\tidentifies the reader",
          "settings.SOAADorId\t(absent)\t3\tidentifies the reader"}},
        {"a member on one side only",
         R"({"settings":{"LockTime":5,"BeepOnKey":true,"WigType":"W26"}})",
         1,
         {"profiles.card.NumerBlock\t4\t(absent)", "settings.WigType\t(absent)\t\"W26\""}},
    };
    // Lines come sorted by path: profiles before settings, BeepOnKey before LockTime.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run({"diff", a, File("b.json", c.b)}), c.status) << err.toStdString();
        EXPECT_EQ(out.split('\n', Qt::SkipEmptyParts), c.lines);
    }
    // A file that cannot be read ends with status 2.
    EXPECT_EQ(Run({"diff", a, dir.filePath("missing.json")}), 2);
    EXPECT_TRUE(err.contains("cannot read"));

    // A reader against what was read from it, then against a changed copy.
    ASSERT_EQ(Run({"read", "--com", Port()}), 0);
    // held is the document just read from the reader at Port(). Diff against that same reader is 0
    // until the write changes LockTime to 8.
    const QString held = File("held.json", out.toUtf8());
    EXPECT_EQ(Run({"diff", held, "--com", Port()}), 0) << out.toStdString();
    ASSERT_EQ(Run({"write", "--com", Port(), File("lock.json", R"({"settings":{"LockTime":8}})")}), 0);
    EXPECT_EQ(Run({"diff", held, "--com", Port()}), 1);
    // The line reads path, held value 0 and the reader's value 8.
    EXPECT_TRUE(out.contains("settings.LockTime\t0\t8\n")) << out.toStdString();
}

// SIGINT in the middle of an apply: kvcfg ends at once, the readers of each line not yet reached
// are never contacted, and none is left half-written.
TEST_F(SiteTest, SigintStopsAnApplyBetweenAndWithinReaders) {
    // Two lines of three readers each, so address 2 is the last reader on each line.
    auto& site = Site({"--lines", "2", "--readers", "3", "--fault", "late=150"});
    std::map<std::pair<int, int>, Memory> before;
    for (int line = 0; line < 2; ++line)
        for (std::uint8_t address = 0; address < 3; ++address)
            before[{line, address}] = MemoryOf(site, line, address);

    // kvcfg runs as a separate process so that SIGINT can be sent to it. XDG_CONFIG_HOME points
    // into the test folder, so the child looks for its configuration there.
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KVCFG_PATH), {"apply", File("lock.json", R"({"settings":{"LockTime":7}})"),
                                               "--com", Path(site, 0), "--com", Path(site, 1)});
    ASSERT_TRUE(process.waitForStarted(5000));
    bool writing = false;
    // The loop polls up to 1000 times, about 10 s, until the first reader has seen command 0x13,
    // the point the assertion message calls its write reaching its blocks. The bus hold keeps the
    // simulation from changing commands_seen while it is searched, and it is released before
    // sleeping so the child is never stalled by the poll.
    for (int polls = 0; polls < 1000 && !writing; ++polls) {
        auto hold = site.line_bus(0).hold();
        const auto& seen = At(site, 0, 0).commands_seen();
        writing = std::find(seen.begin(), seen.end(), std::uint8_t{0x13}) != seen.end();
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing) << "the first reader's write reaches its blocks";
    const auto sent = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(15000));
    // kvcfg must end within 3 s of the signal, with the conventional exit code 128 + SIGINT.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
    EXPECT_EQ(process.exitCode(), 128 + SIGINT);
    EXPECT_TRUE(process.readAllStandardError().contains("kvcfg: interrupted"));

    for (const auto& [where, memory] : before) {
        SCOPED_TRACE(testing::Message() << "line " << where.first << " address " << where.second);
        const auto address = static_cast<std::uint8_t>(where.second);
        const auto now = MemoryOf(site, where.first, address);
        // The bus hold is taken so the simulated reader's state is read while the simulation
        // cannot change it.
        auto hold = site.line_bus(where.first).hold();
        const unsigned commits = At(site, where.first, address).state().settings.commits();
        // Each reader has at most one commit. A reader with none must equal its earlier memory, so
        // blocks written before the interrupt without their commit are dropped.
        EXPECT_LE(commits, 1u);
        if (commits == 0) {
            EXPECT_EQ(now, memory) << "blocks written without their commit are dropped";
        }
        // The last reader of each line must have seen no command at all.
        if (where.second == 2) {
            EXPECT_TRUE(At(site, where.first, address).commands_seen().empty()) << "never reached";
        }
    }
}

} // namespace
