#include "KvReaderConfigBase.h"

#include "communication/tests/fake_device_tree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using communication::testing::fake_device_tree;
using communication::testing::fake_hid_node;
using communication::testing::fake_tty_node;

fake_hid_node Reader(std::string serial, std::string product) {
    fake_hid_node node;
    node.serial = std::move(serial);
    node.usb_product = std::move(product);
    return node;
}

struct ListSpy {
    int calls = 0;
    QStringList last;
    TOnEnumurateDev Handler() {
        return [this](const QStringList& list) {
            ++calls;
            last = list;
        };
    }
};

TEST(EnumurateDev, UsbListsReadersButNotKeyboards) {
    fake_device_tree tree;
    const std::string first = tree.add_hidraw(Reader("AB12", "KV-Reader USB"));
    tree.add_hidraw(Reader("CD34", "KV-8 KEYBOARD"));
    fake_hid_node other = Reader("EF56", "Other");
    other.vendor = 0x046D;
    tree.add_hidraw(other);
    const std::string last = tree.add_hidraw(Reader("7788", "KL-8 USB Multi"));

    TKvReaderConfigBase link;
    ListSpy spy;
    link.SetOnEnumurateDev(spy.Handler());
    link.SetConType(TConType::CtUsb);
    EXPECT_EQ(link.EnumurateDev(), TError::KvOk);
    const QStringList expected{QStringLiteral("AB12=") + QString::fromStdString(first),
                               QStringLiteral("7788=") + QString::fromStdString(last)};
    EXPECT_EQ(link.DeviceSerialList(), expected);
    EXPECT_EQ(spy.calls, 1);
    EXPECT_EQ(spy.last, expected);
}

TEST(EnumurateDev, ComListsFriendlyNameAndPort) {
    fake_device_tree tree;
    tree.add_tty(fake_tty_node::usb_adapter("ttyUSB0", "ftdi_sio", "FTDI", "USB-RS485 Cable"));
    tree.add_tty(fake_tty_node::virtual_terminal("tty1"));

    TKvReaderConfigBase link;
    ListSpy spy;
    link.SetOnEnumurateDev(spy.Handler());
    link.SetConType(TConType::CtCom);
    EXPECT_EQ(link.EnumurateDev(), TError::KvOk);
    const QStringList expected{QStringLiteral("FTDI USB-RS485 Cable=") +
                               QString::fromStdString(tree.dev_root() + "/ttyUSB0")};
    EXPECT_EQ(link.DeviceSerialList(), expected);
    EXPECT_EQ(spy.last, expected);
    EXPECT_EQ(spy.calls, 1);
}

TEST(EnumurateDev, NetworkHasNoList) {
    TKvReaderConfigBase link;
    link.Waits().BeforeStartReadMs = 0;
    ListSpy spy;
    link.SetOnEnumurateDev(spy.Handler());
    link.SetConType(TConType::CtIP);
    EXPECT_EQ(link.EnumurateDev(), TError::KvErr);
    EXPECT_EQ(spy.calls, 0);
}

// Runs the event loop until done or the time is up; negative checks use a short time.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Plugging and unplugging one of our readers refreshes the list; other HID devices do not.
TEST(EnumurateDev, HidPlugChangesRefreshTheUsbList) {
    fake_device_tree tree;
    TKvReaderConfigBase link;
    link.Waits().HidChangeMs = 10;
    ListSpy spy;
    link.SetOnEnumurateDev(spy.Handler());
    link.SetConType(TConType::CtUsb);

    const std::string path = tree.add_hidraw(Reader("AB12", "KV-Reader USB"));
    ASSERT_TRUE(WaitFor([&] { return spy.calls == 1; }));
    EXPECT_EQ(spy.last, QStringList{QStringLiteral("AB12=") + QString::fromStdString(path)});

    fake_hid_node other = Reader("EF56", "Mouse");
    other.vendor = 0x046D;
    tree.add_hidraw(other);
    EXPECT_FALSE(WaitFor([&] { return spy.calls > 1; }, 300));

    std::filesystem::remove(path);
    EXPECT_TRUE(WaitFor([&] { return spy.calls == 2; }));

    link.SetConType(TConType::CtCom);
    tree.add_hidraw(Reader("9999", "KV-Reader USB"));
    EXPECT_FALSE(WaitFor([&] { return spy.calls > 2; }, 300));
}

} // namespace
