// The firmware command drives the program's loader against the simulated boot loader.
#include "cli_fixture.h"

#include "reader/boot_loader_program.h"
#include "reader/reader_peripherals.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The fixture's reader gets its simulated boot loader, and Received copies out the image that the
// loader has collected, under the bus hold.
class CliFirmwareTest : public CliTest {
protected:
    // The loader is set to answer as the program's reader before any test runs, and individual
    // tests may change its answers afterwards.
    CliFirmwareTest() { kvsim::program_boot::answer_as_program_reader(Boot()); }
    kvsim::boot_loader& Boot() { return kvsim::peripherals_of(*reader).boot; }
    QByteArray Received() {
        auto hold = bus.hold();
        return QByteArray(reinterpret_cast<const char*>(Boot().image().data()),
                          static_cast<qsizetype>(Boot().image().size()));
    }
};

// Byte n is n*7+3 cut to eight bits, so bytes 0, 1, 2 are 3, 10, 17. A dropped or shifted block
// then changes the content.
QByteArray Image(qint64 size) {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    for (qsizetype n = 0; n < bytes.size(); ++n)
        bytes[n] = static_cast<char>(n * 7 + 3);
    return bytes;
}

TEST_F(CliFirmwareTest, ImageArrivesWholeAndTheLogIsPrinted) {
    // 1000 bytes is 31 full 32-byte blocks and 8 more, so the last block is partly filled.
    QByteArray image(1000, '\0');
    for (int n = 0; n < image.size(); ++n)
        image[n] = static_cast<char>(n * 7 + 3);
    ASSERT_EQ(Run(QStringList{"firmware"} + Com() + QStringList{File("fw.bin", image)}), 0)
        << err.toStdString();
    auto hold = bus.hold();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Boot().image().data()),
                         static_cast<qsizetype>(Boot().image().size())),
              image);
    // After the update the loader must no longer be in boot mode.
    EXPECT_FALSE(Boot().in_boot);
    // The loader's own closing log line must reach stdout.
    EXPECT_TRUE(out.contains(QStringLiteral("Перепрошивка завершена!"))) << out.toStdString();
}

// An image the loader cannot take is refused with status 2 and the reason, before the reader
// is reached at all; a FIFO does not hold the command up.
TEST_F(CliFirmwareTest, HostileImages) {
    const QString fifo = dir.filePath(QStringLiteral("fifo.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.bin"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // This is the largest image taken: 65536 blocks of 32 bytes, or 2097152 bytes.
    constexpr qint64 max = 65536 * 32;
    const struct Row {
        const char* name;
        QString file;
        qint64 size;        // written with this many bytes unless negative
        const char* reason; // none: the image is loaded
    } rows[] = {
        {"missing", QStringLiteral("missing.bin"), -1, "no such file"},
        {"directory", folder, -1, "not a regular file"},
        {"FIFO", fifo, -1, "not a regular file"},
        {"device", QStringLiteral("/dev/zero"), -1, "not a regular file"},
        {"empty", QStringLiteral("empty.bin"), 0, "empty"},
        {"one byte", QStringLiteral("one.bin"), 1, nullptr},
        {"exactly 65536 blocks", QStringLiteral("max.bin"), max, nullptr},
        {"one byte more", QStringLiteral("over.bin"), max + 1,
         "larger than 2097152 bytes (65536 blocks of 32 bytes)"},
        {"unreadable", QStringLiteral("locked.bin"), 64, "not readable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool locked = row.file == QLatin1String("locked.bin");
        // Root can read a file with no permissions, so the unreadable case could not fail and is
        // skipped.
        if (locked && ::geteuid() == 0) {
            std::printf("[ SKIPPED  ] unreadable image: root reads every file\n");
            continue;
        }
        // A negative size gives empty content, which is used only when the row's file is not
        // written.
        const QByteArray content = Image(std::max<qint64>(row.size, 0));
        // Rows with a size are written into the folder. Rows without one use an absolute path as
        // it stands, or a folder path that is never created, such as missing.bin.
        const QString path = row.size >= 0                    ? File(row.file, content)
                             : QDir::isAbsolutePath(row.file) ? row.file
                                                              : dir.filePath(row.file);
        if (locked) {
            // All permissions are removed, so the open fails for a user who is not root.
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
        // The command count taken before the run lets a refusal be shown to have sent nothing.
        const std::size_t seenBefore = Commands().size();
        const int status = Run(QStringList{"firmware"} + Com() + QStringList{path});
        if (row.reason == nullptr) {
            EXPECT_EQ(status, 0) << err.toStdString();
            EXPECT_EQ(Received(), content);
            continue;
        }
        EXPECT_EQ(status, 2);
        EXPECT_TRUE(
            err.contains(QStringLiteral("cannot read the image %1: %2").arg(path, QLatin1String(row.reason))))
            << err.toStdString();
        EXPECT_EQ(Commands().size(), seenBefore) << "nothing reached the reader";
    }
}

TEST_F(CliFirmwareTest, RefusedImageGivesStatusOne) {
    {
        auto hold = bus.hold();
        // From block 0 onward the loader answers with a refusal, so the update fails after the
        // reader has been reached.
        kvsim::program_boot::answer_from_block(
            Boot(), 0, {kvsim::boot_loader::answer::refuse(kvsim::program_boot::error_model)});
    }
    EXPECT_EQ(Run(QStringList{"firmware"} + Com() + QStringList{File("fw.bin", QByteArray(64, 'x'))}), 1);
    EXPECT_TRUE(err.contains(QLatin1String("the firmware update of the reader at"))) << err.toStdString();
}

TEST_F(CliFirmwareTest, SilentReaderGivesStatusOne) {
    {
        auto hold = bus.hold();
        reader->faults().silent = true;
    }
    EXPECT_EQ(Run(QStringList{"firmware"} + Com() + QStringList{File("fw.bin", QByteArray(64, 'x'))}), 1);
    EXPECT_TRUE(err.contains(QLatin1String("failed"))) << err.toStdString();
    auto hold = bus.hold();
    // With the reader silent, not a single block reaches the loader.
    EXPECT_TRUE(Boot().blocks_written().empty());
}

} // namespace
