// The JSON document of the site commands (--json), read back with QJsonDocument: its members and
// their values for every reader, and the summary the exit status agrees with.
#include "cli_site_fixture.h"

#include "reader/boot_loader_program.h"
#include "reader/reader_peripherals.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

class SiteJsonTest : public SiteTest {
protected:
    // The one document printed; fails the test when stdout holds anything else.
    QJsonObject Document() {
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
        EXPECT_TRUE(document.isObject());
        return document.object();
    }
    QJsonArray Readers() { return Document()["readers"].toArray(); }
    // The entry of a reader that answered, as every command gives it before its own members.
    QJsonObject Found(kvsim::world& site, int line, int address, const QString& serial, const char* outcome) {
        return {{"target", Target(site, line, address)},
                {"via", "com"},
                {"line", Path(site, line)},
                {"address", address},
                {"serialNumber", serial},
                {"modelCode", 15},
                {"modelName", "KL-36 Multi"},
                {"firmware", "3.15"},
                {"outcome", outcome},
                {"ok", true},
                {"reason", QJsonValue()},
                {"changes", QJsonObject{}},
                {"notes", QJsonArray{}}};
    }
    static QJsonObject Summary(int readers, int failed, const QJsonObject& outcomes) {
        return {{"readers", readers}, {"failed", failed}, {"outcomes", outcomes}};
    }
};

// Found, in its boot loader, silent: each reader's entry, the summary and the exit status agree.
TEST_F(SiteJsonTest, ScanDocument) {
    auto& site = Site({"--lines", "2", "--readers", "2", "--fault", "1:1=boot", "--fault", "2:1=silent"});
    EXPECT_EQ(Run({"scan", "--json", "--com", Path(site, 0), "--com", Path(site, 1) + "@0,1"}), 1);
    const QJsonObject document = Document();
    EXPECT_EQ(document["command"].toString(), "scan");
    EXPECT_EQ(document["status"].toInt(-1), 1);
    EXPECT_EQ(document["ok"], QJsonValue(false));
    EXPECT_EQ(document["summary"].toObject(),
              Summary(4, 2, {{"found", 2}, {"in boot loader", 1}, {"not answering", 1}}));
    const QJsonArray readers = document["readers"].toArray();
    ASSERT_EQ(readers.size(), 4);
    EXPECT_EQ(readers[0].toObject(), Found(site, 0, 0, "00-A1-B2-C3", "found"));
    EXPECT_EQ(readers[2].toObject(), Found(site, 1, 0, "00-A1-B2-C5", "found"));
    for (const int n : {1, 3}) {
        SCOPED_TRACE(n);
        const QJsonObject r = readers[n].toObject();
        EXPECT_EQ(r["target"].toString(), Target(site, n / 2, 1));
        EXPECT_EQ(r["address"].toInt(-1), 1);
        for (const char* absent : {"serialNumber", "modelCode", "modelName", "firmware"})
            EXPECT_TRUE(r[absent].isNull()) << absent;
        EXPECT_EQ(r["ok"], QJsonValue(false));
        EXPECT_EQ(r["changes"].toObject(), QJsonObject{});
    }
    EXPECT_EQ(readers[1].toObject()["outcome"].toString(), "in boot loader");
    EXPECT_TRUE(readers[1].toObject()["reason"].toString().contains("kvcfg upgrade"));
    EXPECT_EQ(readers[3].toObject()["outcome"].toString(), "not answering");
    EXPECT_TRUE(readers[3].toObject()["reason"].toString().contains("does not answer"));

    // Every reader found: status 0.
    EXPECT_EQ(Run({"scan", "--json", "--com", Path(site, 1) + "@0"}), 0);
    EXPECT_EQ(Document()["ok"], QJsonValue(true));
    EXPECT_EQ(Document()["summary"].toObject(), Summary(1, 0, {{"found", 1}}));
}

// backup, apply (dry run, written, refused, skipped, kept members) and restore, in turn.
TEST_F(SiteJsonTest, BackupApplyRestoreDocuments) {
    auto& site = Site({"--readers", "2", "--fault", "1:1=refuse-write"});
    const QStringList targets{"--com", Path(site, 0) + "@0,1"};
    const QString backups = dir.filePath("backups");
    const QJsonArray lockTime{0, 5};

    ASSERT_EQ(Run(QStringList{"backup", backups, "--json"} + targets), 0) << err.toStdString();
    QJsonObject document = Document();
    EXPECT_EQ(document["command"].toString(), "backup");
    EXPECT_EQ(document["summary"].toObject(), Summary(2, 0, {{"saved", 2}}));
    QJsonObject saved = Found(site, 0, 1, "00-A1-B2-C4", "saved");
    saved.insert("file", backups + "/00-A1-B2-C4.json");
    EXPECT_EQ(document["readers"].toArray()[1].toObject(), saved);
    // No reader at a named address: its entry is there, with no file.
    EXPECT_EQ(Run({"backup", backups, "--json", "--com", Path(site, 0) + "@2"}), 1);
    const QJsonObject missing = Readers()[0].toObject();
    EXPECT_EQ(missing["outcome"].toString(), "not answering");
    EXPECT_TRUE(missing.contains("file") && missing["file"].isNull());
    EXPECT_TRUE(missing["serialNumber"].isNull());

    const QString lock = File("lock.json", R"({"settings":{"LockTime":5,"Addr":0}})");
    ASSERT_EQ(Run(QStringList{"apply", lock, "--dry-run", "--json"} + targets), 0) << err.toStdString();
    QJsonArray readers = Readers();
    ASSERT_EQ(readers.size(), 2);
    QJsonObject wouldWrite = Found(site, 0, 0, "00-A1-B2-C3", "would write");
    wouldWrite["changes"] = QJsonObject{{"settings.LockTime", lockTime}};
    EXPECT_EQ(readers[0].toObject(), wouldWrite);
    EXPECT_EQ(readers[1].toObject()["notes"].toArray(), QJsonArray{"settings.Addr kept at 1, not 0"});
    EXPECT_EQ(readers[1].toObject()["changes"].toObject(), (QJsonObject{{"settings.LockTime", lockTime}}));

    EXPECT_EQ(Run(QStringList{"apply", lock, "--json"} + targets), 1);
    document = Document();
    EXPECT_EQ(document["status"].toInt(-1), 1);
    EXPECT_EQ(document["ok"], QJsonValue(false));
    EXPECT_EQ(document["summary"].toObject(), Summary(2, 1, {{"written", 1}, {"refused", 1}}));
    readers = document["readers"].toArray();
    QJsonObject written = Found(site, 0, 0, "00-A1-B2-C3", "written");
    written["changes"] = QJsonObject{{"settings.LockTime", lockTime}};
    EXPECT_EQ(readers[0].toObject(), written);
    const QJsonObject refused = readers[1].toObject();
    EXPECT_EQ(refused["outcome"].toString(), "refused");
    EXPECT_EQ(refused["ok"], QJsonValue(false));
    EXPECT_TRUE(refused["reason"].toString().contains("refused the request"))
        << refused["reason"].toString().toStdString();
    EXPECT_EQ(refused["changes"].toObject(), QJsonObject{}) << "a write that did not take changed nothing";
    EXPECT_EQ(refused["notes"].toArray(), QJsonArray{});

    EXPECT_EQ(Run(QStringList{"apply", lock, "--json", "--only-model", "20"} + targets), 0);
    QJsonObject skipped = Found(site, 0, 0, "00-A1-B2-C3", "skipped");
    skipped["reason"] = "model 15";
    EXPECT_EQ(Readers()[0].toObject(), skipped);

    // The refusing reader still holds its backup.
    EXPECT_EQ(Run(QStringList{"restore", backups, "--json"} + targets), 0);
    document = Document();
    EXPECT_EQ(document["command"].toString(), "restore");
    EXPECT_EQ(document["summary"].toObject(), Summary(2, 0, {{"written", 1}, {"unchanged", 1}}));
    readers = document["readers"].toArray();
    EXPECT_EQ(readers[0].toObject()["outcome"].toString(), "written");
    EXPECT_EQ(readers[0].toObject()["changes"].toObject()["settings.LockTime"].toArray(), (QJsonArray{5, 0}));
    EXPECT_EQ(readers[1].toObject(), Found(site, 0, 1, "00-A1-B2-C4", "unchanged"));
}

TEST_F(SiteJsonTest, UpgradeDocument) {
    auto& site = Site({"--lines", "2", "--readers", "1", "--fault", "2:0=boot"});
    {
        auto hold = site.line_bus(0).hold();
        // Line 1's boot loader refuses the first image sent to it.
        kvsim::program_boot::answer_from_block(
            kvsim::peripherals_of(At(site, 0, 0)).boot, 0,
            {kvsim::boot_loader::answer::refuse(kvsim::program_boot::error_model)});
    }
    QByteArray bytes(100, 'x');
    bytes.replace(0, 6, QByteArray("KVFW\x03\x10", 6));
    const QStringList args{"upgrade", File("fw.bin", bytes), "--json", "--com", Path(site, 0) + "@0",
                           "--com",   Path(site, 1) + "@0"};

    EXPECT_EQ(Run(args + QStringList{"--dry-run"}), 0) << err.toStdString();
    QJsonArray readers = Readers();
    ASSERT_EQ(readers.size(), 2);
    QJsonObject would = Found(site, 0, 0, "00-A1-B2-C3", "would update");
    would.insert("firmwareAfter", QJsonValue());
    EXPECT_EQ(readers[0].toObject(), would);
    EXPECT_EQ(readers[1].toObject()["outcome"].toString(), "would update");
    EXPECT_EQ(readers[1].toObject()["reason"].toString(), "in boot loader");

    EXPECT_EQ(Run(args), 1);
    QJsonObject document = Document();
    EXPECT_EQ(document["command"].toString(), "upgrade");
    EXPECT_EQ(document["summary"].toObject(), Summary(2, 1, {{"failed", 1}, {"updated", 1}}));
    readers = document["readers"].toArray();
    QJsonObject failed = Found(site, 0, 0, "00-A1-B2-C3", "failed");
    failed["ok"] = false;
    failed["reason"] = "mismatch: the boot loader refused the image (ERROR MODEL)";
    failed.insert("firmwareAfter", QJsonValue());
    EXPECT_EQ(readers[0].toObject(), failed);
    QJsonObject completed = Found(site, 1, 0, "00-A1-B2-C4", "updated");
    completed["firmware"] = QJsonValue();
    completed.insert("firmwareAfter", "3.16");
    EXPECT_EQ(readers[1].toObject(), completed);

    // The refused image left that reader in its boot loader; the refusal was once, and the next
    // run completes it.
    EXPECT_EQ(Run(args), 0);
    QJsonObject updated = Found(site, 0, 0, "00-A1-B2-C3", "updated");
    updated["firmware"] = QJsonValue();
    updated.insert("firmwareAfter", "3.16");
    EXPECT_EQ(Readers()[0].toObject(), updated);
}

TEST_F(SiteJsonTest, DiffDocument) {
    const QString a = File("a.json", R"({"settings":{"LockTime":5,"BeepOnKey":true}})");
    const QString b = File("b.json", R"({"settings":{"LockTime":7,"BeepOnKey":true,"Addr":1}})");
    EXPECT_EQ(Run({"diff", a, b, "--json"}), 1);
    QJsonObject document = Document();
    EXPECT_EQ(document["command"].toString(), "diff");
    EXPECT_EQ(document["status"].toInt(-1), 1);
    EXPECT_EQ(document["equal"], QJsonValue(false));
    EXPECT_EQ(document["changes"].toObject(), (QJsonObject{{"settings.Addr", QJsonArray{QJsonValue(), 1}},
                                                           {"settings.LockTime", QJsonArray{5, 7}}}));
    EXPECT_EQ(document["identifying"].toArray(), QJsonArray{"settings.Addr"});
    EXPECT_EQ(document["readers"].toArray(), QJsonArray{});

    // Against the reader itself: its entry, equal, then one member apart.
    ASSERT_EQ(Run({"read", "--com", Port()}), 0);
    const QString held = File("held.json", out.toUtf8());
    EXPECT_EQ(Run({"diff", held, "--com", Port(), "--json"}), 0);
    document = Document();
    EXPECT_EQ(document["equal"], QJsonValue(true));
    QJsonObject entry = document["readers"].toArray()[0].toObject();
    EXPECT_EQ(entry["outcome"].toString(), "equal");
    EXPECT_EQ(entry["serialNumber"].toString(), "0A-1B-2C-3D");
    EXPECT_EQ(entry["address"].toInt(-1), 0);
    EXPECT_EQ(entry["line"].toString(), Port());
    ASSERT_EQ(Run({"write", "--com", Port(), File("lock.json", R"({"settings":{"LockTime":8}})")}), 0);
    EXPECT_EQ(Run({"diff", held, "--com", Port(), "--json"}), 1);
    entry = Readers()[0].toObject();
    EXPECT_EQ(entry["outcome"].toString(), "different");
    EXPECT_EQ(entry["ok"], QJsonValue(true));
    // A write also leaves its mark in DefSettiing.
    EXPECT_EQ(entry["changes"].toObject(), (QJsonObject{{"settings.DefSettiing", QJsonArray{0, 1}},
                                                        {"settings.LockTime", QJsonArray{0, 8}}}));
    EXPECT_EQ(Document()["changes"], entry["changes"]);

    EXPECT_EQ(Run({"diff", held, "--com", "/dev/kv-no-such-line", "--json"}), 2);
    entry = Readers()[0].toObject();
    EXPECT_EQ(entry["outcome"].toString(), "failed");
    EXPECT_TRUE(entry["reason"].toString().contains("/dev/kv-no-such-line"))
        << entry["reason"].toString().toStdString();
}

} // namespace
