/*
 * Builds what the window tests share: a fixed reader identity, an RS-485 adapter whose port name
 * links to a simulated pseudo-terminal, a hidraw node pointing at another, a face terminal with a
 * password that listens on its own bus, and a fixture that installs a fake service control and
 * opens the window on a temporary folder.
 */
#include "window_fixture.h"

#include <filesystem>

namespace fs = std::filesystem;
using communication::testing::fake_device_tree;
using communication::testing::fake_hid_node;
using communication::testing::fake_tty_node;

kvsim::reader_identity Identity(std::uint8_t deviceType) {
    kvsim::reader_identity identity;
    identity.serial = 0x0A1B2C3D;
    identity.firmware = 0x030E; // 3.14
    identity.hardware = 2;
    identity.device_type = deviceType;
    identity.capabilities = 0x00000A01;
    return identity;
}

com_line::com_line(fake_device_tree& tree, const std::string& name) {
    tree.add_tty(fake_tty_node::usb_adapter(name, "ftdi_sio", "FTDI", "USB-RS485 Cable"));
    port = tree.dev_root() + "/" + name;
    fs::create_directories(tree.dev_root());
    // Opening the port name reaches the simulated bus through this link; its directory must exist
    // before the link can be made.
    fs::create_symlink(pty.path(), port);
}

usb_line::usb_line(fake_device_tree& tree, const std::string& serial) {
    fake_hid_node node;
    node.serial = serial;
    node.node_target = pty.path();
    path = tree.add_hidraw(node);
}

face_rig::face_rig() {
    terminal.set_password(QStringLiteral("40617395"));
    terminal.set_send_data_line(bus);
    terminal.listen();
}

void window_test::SetUp() {
    ASSERT_TRUE(folder.isValid());
    SetServiceControl(service);
}

void window_test::TearDown() {
    window.reset();
    SetServiceControl(nullptr);
}

TForm1& window_test::open_window(const std::function<void(TForm1Env&)>& adjust) {
    TForm1Env env;
    env.ConfigFolder = folder.path();
    env.PrepareRdr = [](TKvReaderConfig& rdr) { rdr.Waits() = {0, 0, 0, 0, 300}; };
    env.ServiceSettleMs = 0;
    // Runs after the defaults above, so a test can override any of them.
    if (adjust)
        adjust(env);
    window = std::make_unique<TForm1>(env);
    return *window;
}
