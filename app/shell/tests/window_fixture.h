// A main window built against a private configuration folder and an in-memory workstation
// service, with the simulated lines a test attaches readers to.
#pragma once

#include "Unit1.h"
#include "WindowsAPIFunc.h"
#include "fake_service_control.h"

#include "communication/tests/fake_device_tree.h"
#include "face_terminal.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The identity the window's tests give a simulated reader; the device type picks the model.
kvsim::reader_identity Identity(std::uint8_t deviceType = 15);

// An RS-485 adapter in the fixture device tree whose port leads to a simulated line.
struct com_line {
    explicit com_line(communication::testing::fake_device_tree& tree, const std::string& name = "ttyUSB0");
    kvsim::simulated_bus bus;
    kvsim::pty_reader pty{bus};
    std::string port; // the port's device name as discovery reports it
};

// A USB reader in the fixture device tree whose hidraw node leads to a simulated reader.
struct usb_line {
    explicit usb_line(communication::testing::fake_device_tree& tree, const std::string& serial = "AB12");
    kvsim::simulated_bus bus;
    kvsim::pty_reader pty{bus, kvsim::pty_reader::framing::hid_reports};
    std::string path;
};

// A face terminal on 127.0.0.1 whose built-in reader is a simulated one.
struct face_rig {
    face_rig();
    kvsim::simulated_bus bus;
    kvsim::face_terminal terminal;
};

class window_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TForm1& open_window(const std::function<void(TForm1Env&)>& adjust = {});
    template <typename W> W* find(const char* name) const {
        W* widget = window->findChild<W*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool enabled(const char* name) const { return find<QWidget>(name)->isEnabled(); }

    // Discovery looks at this tree, never at the machine's devices.
    communication::testing::fake_device_tree tree;
    QTemporaryDir folder;
    std::shared_ptr<fake_service_control> service = std::make_shared<fake_service_control>();
    std::unique_ptr<TForm1> window;
};
