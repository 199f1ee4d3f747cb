// The firmware command drives the program's loader against the simulated boot loader.
#include "cli_fixture.h"

#include "reader/boot_loader_program.h"
#include "reader/reader_peripherals.h"

namespace {

class CliFirmwareTest : public CliTest {
protected:
    CliFirmwareTest() { kvsim::program_boot::answer_as_program_reader(Boot()); }
    kvsim::boot_loader& Boot() { return kvsim::peripherals_of(*reader).boot; }
};

TEST_F(CliFirmwareTest, ImageArrivesWholeAndTheLogIsPrinted) {
    QByteArray image(1000, '\0');
    for (int n = 0; n < image.size(); ++n)
        image[n] = static_cast<char>(n * 7 + 3);
    ASSERT_EQ(Run(QStringList{"firmware"} + Com() + QStringList{File("fw.bin", image)}), 0)
        << err.toStdString();
    auto hold = bus.hold();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Boot().image().data()),
                         static_cast<qsizetype>(Boot().image().size())),
              image);
    EXPECT_FALSE(Boot().in_boot);
    EXPECT_TRUE(out.contains(QStringLiteral("Перепрошивка завершена!"))) << out.toStdString();
}

TEST_F(CliFirmwareTest, RefusedImageGivesStatusOne) {
    {
        auto hold = bus.hold();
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
    EXPECT_TRUE(Boot().blocks_written().empty());
}

} // namespace
