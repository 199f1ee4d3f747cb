// Devices and a USB reader found by its serial number, over a fake hidraw node played by a
// simulated reader on a pseudo-terminal.
#include "cli_fixture.h"

#include "communication/tests/fake_device_tree.h"
#include "reader/boot_loader_program.h"
#include "reader/reader_peripherals.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using communication::testing::fake_device_tree;
using communication::testing::fake_hid_node;
using communication::testing::fake_tty_node;

class CliUsbTest : public CliTest {
protected:
    CliUsbTest() {
        usbReader = &usbBus.attach(0, kvsim::reader_identity{0x00ABCDEF, 0x030F, 2, 16, 0});
        node.node_target = usbLine.path();
        node.serial = "00ABCDEF";
        nodePath = QString::fromStdString(tree.add_hidraw(node));
        tree.add_tty(fake_tty_node::usb_adapter("ttyUSB0", "ftdi_sio", "FTDI", "USB-RS485 Cable"));
    }

    kvsim::simulated_bus usbBus;
    kvsim::simulated_reader* usbReader = nullptr;
    kvsim::pty_reader usbLine{usbBus, kvsim::pty_reader::framing::hid_reports};
    fake_hid_node node;
    fake_device_tree tree;
    QString nodePath;
};

TEST_F(CliUsbTest, DevicesListsReadersAndPorts) {
    ASSERT_EQ(Run({"devices", "--usb"}), 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("00ABCDEF\t%1\n").arg(nodePath));
    ASSERT_EQ(Run({"devices", "--usb", "--json"}), 0);
    const auto list = QJsonDocument::fromJson(out.toUtf8()).array();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject()["serialNumber"].toString(), "00ABCDEF");
    EXPECT_EQ(list[0].toObject()["path"].toString(), nodePath);
    ASSERT_EQ(Run({"devices", "--com"}), 0);
    EXPECT_TRUE(out.contains(QString::fromStdString(tree.dev_root() + "/ttyUSB0"))) << out.toStdString();
}

TEST_F(CliUsbTest, ReaderBySerialNumberOrPath) {
    for (const QString& target : {QStringLiteral("00ABCDEF"), nodePath}) {
        SCOPED_TRACE(target.toStdString());
        const auto json = ReadJson({"--usb", target});
        EXPECT_EQ(json["identity"].toObject()["serialNumber"].toString(), "00-AB-CD-EF");
        EXPECT_EQ(json["identity"].toObject()["modelName"].toString(), "KL-8 USB Multi");
    }
}

TEST_F(CliUsbTest, FirmwareOverUsb) {
    auto& boot = kvsim::peripherals_of(*usbReader).boot;
    kvsim::program_boot::answer_as_program_reader(boot);
    const QByteArray image(100, '\x42');
    ASSERT_EQ(Run({"firmware", "--usb", "00ABCDEF", File("fw.bin", image)}), 0) << err.toStdString();
    auto hold = usbBus.hold();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(boot.image().data()),
                         static_cast<qsizetype>(boot.image().size())),
              image);
    EXPECT_FALSE(boot.in_boot);
}

// libkvsdk names USB readers by serial number: a device path with no reader behind it is a
// failure of the device, not of the command line.
TEST_F(CliUsbTest, SdkCommandsNeedAReaderBehindAPath) {
    EXPECT_EQ(Run({"sdk", "info", "--usb", dir.filePath("hidraw9")}), 1);
    EXPECT_TRUE(err.contains(QLatin1String("no USB reader is attached at"))) << err.toStdString();
}

} // namespace
