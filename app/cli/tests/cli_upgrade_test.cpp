// upgrade loads one image into the readers of simulated lines through their boot loaders.
#include "cli_site_fixture.h"

#include "reader/boot_loader_program.h"
#include "reader/reader_peripherals.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

namespace pb = kvsim::program_boot;
using Answer = kvsim::boot_loader::answer;

// Helpers for the upgrade tests. Each one that reads simulator state takes the line's bus hold
// first, so the simulator thread never changes that state during the read.
class UpgradeTest : public SiteTest {
protected:
    // An image that the simulated boot loader takes for firmware 3.16; its last block is short.
    static QByteArray Image(qsizetype size = 1000) {
        // The filler byte n*7+3 wraps every 256 values and differs between neighbouring positions,
        // for example 3, 10 and 17 for n = 0, 1 and 2. A lost or misplaced block therefore changes
        // the received image. The first six bytes are then overwritten by the header.
        QByteArray bytes(size, '\0');
        for (qsizetype n = 0; n < size; ++n)
            bytes[n] = static_cast<char>(n * 7 + 3);
        bytes.replace(0, 6, QByteArray("KVFW\x03\x10", 6));
        return bytes;
    }
    // At picks the reader by line index and bus address.
    static kvsim::boot_loader& Boot(kvsim::world& site, int line, std::uint8_t address) {
        return kvsim::peripherals_of(At(site, line, address)).boot;
    }
    static QByteArray Received(kvsim::world& site, int line, std::uint8_t address) {
        // Copies the image the boot loader has received so far, taken while holding the line's bus
        // lock.
        auto hold = site.line_bus(line).hold();
        const auto& image = Boot(site, line, address).image();
        return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    }
    // The reader was asked to switch to its boot loader.
    static bool BootEntered(kvsim::world& site, int line, std::uint8_t address) {
        auto hold = site.line_bus(line).hold();
        const auto& seen = At(site, line, address).commands_seen();
        // Looks through every command byte the reader has recorded, from the first one on.
        return std::find(seen.begin(), seen.end(), std::uint8_t{0x0D}) != seen.end();
    }
    static std::uint16_t Firmware(kvsim::world& site, int line, std::uint8_t address) {
        auto hold = site.line_bus(line).hold();
        return At(site, line, address).identity().firmware;
    }
    // Each call writes fw.bin again, replacing any earlier image.
    QString ImageFile(const QByteArray& image = Image()) { return File("fw.bin", image); }
};

// Every reader of every line gets the image whole, is read again and reports the new version;
// readers already at it are left alone by --only-below.
TEST_F(UpgradeTest, EveryReaderOfEveryLineIsUpdatedAndReadAgain) {
    auto& site = Site({"--lines", "2", "--readers", "2"});
    const QStringList targets{"--com", Path(site, 0), "--com", Path(site, 1)};
    const QString image = ImageFile();
    // Exit status 0 requires every reader to be updated.
    ASSERT_EQ(Run(QStringList{"upgrade", image} + targets), 0) << out.toStdString() << err.toStdString();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u) << out.toStdString();
    for (int line = 0; line < 2; ++line)
        for (std::uint8_t address = 0; address < 2; ++address) {
            SCOPED_TRACE(testing::Message() << "line " << line << " address " << int(address));
            const auto& row = rows[static_cast<std::size_t>(line * 2 + address)];
            EXPECT_EQ(row.value(0), Target(site, line, address));
            EXPECT_EQ(row.value(1), QStringLiteral("00-A1-B2-C%1").arg(3 + line * 2 + address));
            EXPECT_EQ(row.value(2), "updated 3.15 -> 3.16");
            EXPECT_EQ(Received(site, line, address), Image());
            // 0x0310 is the firmware word that rows print as 3.16; 0x030F, used below, is 3.15.
            EXPECT_EQ(Firmware(site, line, address), 0x0310);
            auto hold = site.line_bus(line).hold();
            EXPECT_FALSE(Boot(site, line, address).in_boot);
        }

    // Run again, none is older than 3.16: nothing is sent to a boot loader.
    std::vector<std::size_t> seenBefore;
    // The request counts taken now serve as start indexes into commands_seen, so only commands
    // sent by the second run are counted.
    for (int line = 0; line < 2; ++line)
        for (std::uint8_t address = 0; address < 2; ++address)
            seenBefore.push_back(Requests(site, line, address));
    ASSERT_EQ(Run(QStringList{"upgrade", image, "--only-below", "3.16"} + targets), 0) << err.toStdString();
    for (const auto& row : Rows())
        EXPECT_EQ(row.value(2), "current");
    std::size_t n = 0;
    for (int line = 0; line < 2; ++line)
        for (std::uint8_t address = 0; address < 2; ++address) {
            auto hold = site.line_bus(line).hold();
            const auto& seen = At(site, line, address).commands_seen();
            EXPECT_EQ(std::count(seen.begin() + static_cast<std::ptrdiff_t>(seenBefore[n++]), seen.end(),
                                 std::uint8_t{0x0D}),
                      0);
        }
}

// Which readers are updated: by version and by model, told in a dry run first; a dry run and the
// readers left out never reach a boot loader.
TEST_F(UpgradeTest, VersionAndModelChooseTheReaders) {
    // Two sites: one line of two model-15 readers at 3.15, and one model-20 reader at 3.10 with a
    // serial of its own.
    auto& multi = Site({"--readers", "2", "--model", "15", "--firmware", "3.15"});
    auto& other = Site({"--readers", "1", "--model", "20", "--firmware", "3.10", "--serial", "00000200"});
    // Rows follow target order: multi address 0, multi address 1, then other.
    const QStringList targets{"--com", Path(multi, 0), "--com", Path(other, 0)};
    const QString image = ImageFile();
    // The cases run in order against the same readers. Only the last one updates, so the earlier
    // dry runs all see the starting versions: 3.15 is not below 3.15, while 3.10 is.
    const struct {
        const char* name;
        QStringList options;
        QStringList outcomes;
    } cases[] = {
        {"dry run", {"--dry-run"}, {"would update", "would update", "would update"}},
        {"older than 3.15", {"--dry-run", "--only-below", "3.15"}, {"current", "current", "would update"}},
        {"older than 3.16",
         {"--dry-run", "--only-below", "3.16"},
         {"would update", "would update", "would update"}},
        {"model 15",
         {"--dry-run", "--only-model", "15"},
         {"would update", "would update", "skipped: model 20"}},
        {"model 20",
         {"--only-model", "20"},
         {"skipped: model 15", "skipped: model 15", "updated 3.10 -> 3.16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(QStringList{"upgrade", image} + targets + c.options), 0) << err.toStdString();
        QStringList outcomes;
        for (const auto& row : Rows())
            outcomes << row.value(2);
        EXPECT_EQ(outcomes, c.outcomes);
    }
    // multi's readers were only ever in dry runs or skipped, so they never entered the boot loader
    // and still report 3.15.
    EXPECT_FALSE(BootEntered(multi, 0, 0));
    EXPECT_FALSE(BootEntered(multi, 0, 1));
    EXPECT_EQ(Firmware(multi, 0, 0), 0x030F);
    EXPECT_EQ(Firmware(other, 0, 0), 0x0310);
}

// Each failure is told on its reader's line with its kind, the others are updated all the same,
// and a reader whose transfer failed stays in its boot loader.
TEST_F(UpgradeTest, FailuresAreToldAndTheOthersUpdated) {
    // The silent fault makes the last target, line index 1 address 1, not answer, as rows[3]
    // expects.
    auto& site = Site({"--lines", "2", "--readers", "2", "--fault", "2:1=silent"});
    {
        auto hold = site.line_bus(0).hold();
        // Reader 0 refuses block 0 with error_model. Reader 1 accepts blocks 0 and 1, then refuses
        // block 2 three times in a row, and its row reports the refused block.
        pb::answer_from_block(Boot(site, 0, 0), 0, {Answer::refuse(pb::error_model)});
        pb::answer_from_block(Boot(site, 0, 1), 2,
                              {Answer::refuse(pb::error_cs_block), Answer::refuse(pb::error_cs_block),
                               Answer::refuse(pb::error_cs_block)});
    }
    // Exit status 1: the command ran, but some readers failed.
    EXPECT_EQ(Run({"upgrade", ImageFile(), "--com", Path(site, 0), "--com", Path(site, 1) + "@0,1"}), 1)
        << err.toStdString();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u) << out.toStdString();
    EXPECT_EQ(rows[0].value(2), "failed: mismatch: the boot loader refused the image (ERROR MODEL)");
    EXPECT_EQ(rows[1].value(2), "failed: refused block 2 (ERROR CS BLOCK)");
    EXPECT_EQ(rows[2].value(2), "updated 3.15 -> 3.16");
    EXPECT_TRUE(rows[3].value(2).startsWith("failed: not answering: ")) << rows[3].join('|').toStdString();
    // A reader that never answered has no serial, so the row shows "-".
    EXPECT_EQ(rows[3].value(1), "-");
    auto hold = site.line_bus(0).hold();
    EXPECT_TRUE(Boot(site, 0, 0).in_boot);
    EXPECT_TRUE(Boot(site, 0, 1).in_boot) << "an image cut short leaves the reader in its boot loader";
    // The reader whose transfer was cut short still reports firmware 3.15.
    EXPECT_EQ(At(site, 0, 1).identity().firmware, 0x030F);
}

// A canary that fails stops every other update; --max-failures stops starting new ones.
TEST_F(UpgradeTest, CanariesAndTheFailureBound) {
    const struct {
        const char* name;
        QStringList options;
        QStringList outcomes; // line 1 addresses 0-2, then line 2 addresses 0-2
    } cases[] = {
        {"a failed canary stops the rest",
         {"--canary", "2"},
         {"failed: mismatch: the boot loader refused the image (ERROR MODEL)", "skipped: a canary failed",
          "skipped: a canary failed", "updated 3.15 -> 3.16", "skipped: a canary failed",
          "skipped: a canary failed"}},
        {"canaries that pass let the rest go",
         {"--canary", "1"},
         {"updated 3.15 -> 3.16", "updated 3.15 -> 3.16", "updated 3.15 -> 3.16", "updated 3.15 -> 3.16",
          "updated 3.15 -> 3.16", "updated 3.15 -> 3.16"}},
        // Line 2 runs beside line 1: how far it got when the bound was reached is not told.
        {"no new update after the bound",
         {"--max-failures", "1"},
         {"failed: mismatch: the boot loader refused the image (ERROR MODEL)",
          "skipped: --max-failures 1 reached", "skipped: --max-failures 1 reached", "", "", ""}},
    };
    // Each case gets a fresh site with two lines of three readers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& site = Site({"--lines", "2", "--readers", "3"});
        const bool refusing = c.outcomes[0].startsWith("failed");
        if (refusing) {
            auto hold = site.line_bus(0).hold();
            pb::answer_from_block(Boot(site, 0, 0), 0, {Answer::refuse(pb::error_model)});
        }
        EXPECT_EQ(Run(QStringList{"upgrade", ImageFile(), "--com", Path(site, 0) + "@0,1,2", "--com",
                                  Path(site, 1) + "@0,1,2"} +
                      c.options),
                  refusing ? 1 : 0)
            << out.toStdString() << err.toStdString();
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 6u) << out.toStdString();
        for (std::size_t n = 0; n < rows.size(); ++n) {
            if (c.outcomes[static_cast<qsizetype>(n)].isEmpty())
                continue;
            EXPECT_EQ(rows[n].value(2), c.outcomes[static_cast<qsizetype>(n)]) << "reader " << n;
            if (rows[n].value(2).startsWith("skipped")) {
                // A skipped reader must never have been asked into its boot loader. n/3 gives the
                // line and n%3 the address.
                EXPECT_FALSE(BootEntered(site, static_cast<int>(n / 3), static_cast<std::uint8_t>(n % 3)));
            }
        }
    }
}

// Each bad option or image must make upgrade exit with status 2 before any request reaches the one
// reader.
TEST_F(UpgradeTest, WrongOptionsAndImagesReachNoReader) {
    auto& site = Site({"--readers", "1"});
    const QString image = ImageFile();
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"upgrade", dir.filePath("missing.bin"), "--com", Path(site, 0)}, "cannot read the image"},
        {{"upgrade", File("empty.bin", {}), "--com", Path(site, 0)}, "empty"},
        {{"upgrade", image, "--com", Path(site, 0), "--only-below", "3"},
         "--only-below takes a firmware version"},
        {{"upgrade", image, "--com", Path(site, 0), "--only-model", "KL"}, "--only-model takes a model code"},
        {{"upgrade", image, "--com", Path(site, 0), "--canary", "0"}, "--canary takes a number"},
        {{"upgrade", image, "--com", Path(site, 0), "--max-failures", "-1"}, "--max-failures takes a number"},
        {{"upgrade", image, "--com", Path(site, 0), "--dry-run", "--canary", "1"}, "go without --dry-run"},
        {{"upgrade", image, "--face", "127.0.0.1"}, "unknown option '--face'"},
        {{"upgrade", image}, "no targets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.error))) << err.toStdString();
        // The reader's request count stays 0 after every case.
        EXPECT_EQ(Requests(site, 0, 0), 0u);
    }
}

// SIGINT in the middle of a transfer stops it at once: that reader stays in its boot loader, the
// next one of the line is never reached.
TEST_F(UpgradeTest, SigintStopsTheTransferAndStartsNoOther) {
    auto& site = Site({"--readers", "2", "--fault", "late=3"});
    // Polls every 10 ms, at most 3000 times, until the first boot loader has received 10 blocks,
    // then raises the interrupt. It also raises it when the polls run out.
    std::thread signal([&] {
        for (int polls = 0; polls < 3000; ++polls) {
            {
                auto hold = site.line_bus(0).hold();
                if (Boot(site, 0, 0).blocks_written().size() >= 10)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        interrupt = SIGINT;
    });
    // An 8010-byte image spans many blocks, so the interrupt lands in the middle of the transfer.
    const int status = Run({"upgrade", ImageFile(Image(8010)), "--com", Path(site, 0)});
    signal.join();
    EXPECT_EQ(status, 128 + SIGINT);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u) << out.toStdString();
    EXPECT_EQ(rows[0].value(2), "failed: interrupted; the reader stays in its boot loader");
    EXPECT_EQ(rows[1].value(2), "skipped: interrupted");
    EXPECT_FALSE(BootEntered(site, 0, 1));
    auto hold = site.line_bus(0).hold();
    EXPECT_TRUE(Boot(site, 0, 0).in_boot);
    // complete() is false: the image stopped partway.
    EXPECT_FALSE(Boot(site, 0, 0).complete());
}

// kvcfg killed in the middle of a transfer leaves a reader in its boot loader: scan tells it, and
// the next upgrade completes it and updates the others.
TEST_F(UpgradeTest, AnUpgradeKilledMidTransferIsCompletedByTheNext) {
    auto& site = Site({"--lines", "2", "--readers", "2", "--fault", "late=3"});
    const QByteArray bytes = Image(8010);
    const QString image = ImageFile(bytes);
    const QStringList targets{"--com", Path(site, 0) + "@0,1", "--com", Path(site, 1) + "@0,1"};

    // kvcfg runs as a separate process so it can be killed with SIGKILL, which leaves it no chance
    // to clean up. Its configuration home is set to the test folder.
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KVCFG_PATH), QStringList{"upgrade", image} + targets);
    ASSERT_TRUE(process.waitForStarted(5000));
    bool transferring = false;
    // Waits until 20 blocks are written, checking every 10 ms for at most 3000 rounds.
    for (int polls = 0; polls < 3000 && !transferring; ++polls) {
        {
            auto hold = site.line_bus(0).hold();
            transferring = Boot(site, 0, 0).blocks_written().size() >= 20;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(transferring) << "the first reader's transfer is under way";
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(15000));
    {
        auto hold = site.line_bus(0).hold();
        ASSERT_TRUE(Boot(site, 0, 0).in_boot);
        ASSERT_FALSE(Boot(site, 0, 0).complete());
        // late_ms is cleared on all four readers, so the scan and upgrade that follow run without
        // the late fault.
        for (int line = 0; line < 2; ++line)
            for (std::uint8_t address = 0; address < 2; ++address)
                At(site, line, address).faults().late_ms = 0;
    }

    // The reader left in its boot loader gets a row with "in boot loader" and "-" for its serial
    // and last field.
    EXPECT_EQ(Run(QStringList{"scan"} + targets), 1) << "a reader in its boot loader is no working reader";
    auto rows = Rows();
    ASSERT_GE(rows.size(), 1u) << out.toStdString();
    EXPECT_EQ(rows[0], (QStringList{Target(site, 0, 0), "-", "in boot loader", "-"}));

    // The second upgrade finishes the interrupted reader and updates the other three.
    ASSERT_EQ(Run(QStringList{"upgrade", image} + targets), 0) << out.toStdString() << err.toStdString();
    rows = Rows();
    ASSERT_EQ(rows.size(), 4u) << out.toStdString();
    EXPECT_EQ(rows[0].value(1), "00-A1-B2-C3") << "told once read again";
    // The interrupted reader's former version cannot be read, so its row shows "boot loader" in
    // place of the version.
    EXPECT_EQ(rows[0].value(2), "updated boot loader -> 3.16");
    for (int line = 0; line < 2; ++line)
        for (std::uint8_t address = 0; address < 2; ++address) {
            SCOPED_TRACE(testing::Message() << "line " << line << " address " << int(address));
            EXPECT_TRUE(rows[static_cast<std::size_t>(line * 2 + address)].value(2).endsWith(" -> 3.16"));
            EXPECT_EQ(Received(site, line, address), bytes);
            EXPECT_EQ(Firmware(site, line, address), 0x0310);
            auto hold = site.line_bus(line).hold();
            EXPECT_FALSE(Boot(site, line, address).in_boot);
        }
    // Once every reader runs the application again, scan exits 0.
    EXPECT_EQ(Run(QStringList{"scan"} + targets), 0);
}

} // namespace
