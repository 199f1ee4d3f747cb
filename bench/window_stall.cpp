// The main window must stay responsive while a reader answers slowly. A simulated reader on an
// RS-485 line answers every request 300 ms late; the window reads its configuration while a 5 ms
// timer of the window's thread notes the longest gap between two of its ticks: how long the
// window could neither repaint nor take a click. Prints the read's duration and that stall.
#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Unit1.h"
#include "communication/tests/fake_device_tree.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

constexpr unsigned late_ms = 300;
constexpr int tick_ms = 5;
constexpr int rounds = 5;

struct stall_figures {
    qint64 read_ms = 0;
    qint64 stall_ms = 0;
};

stall_figures measure(TForm1& window) {
    QElapsedTimer since_tick;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, since_tick.restart()); });
    ticker.start(tick_ms);
    since_tick.start();
    QElapsedTimer read;
    read.start();
    window.ReadConfig();
    const qint64 read_ms = read.elapsed();
    // The gap that ends with the read is a stall too.
    longest = std::max(longest, since_tick.elapsed());
    ticker.stop();
    return {read_ms, longest};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Discovery sees one RS-485 adapter whose port leads to the simulated line.
    communication::testing::fake_device_tree tree;
    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader = bus.attach(0);
    {
        const auto hold = bus.hold();
        reader.faults().late_ms = late_ms;
    }
    kvsim::pty_reader line(bus);
    tree.add_tty(communication::testing::fake_tty_node::usb_adapter("ttyUSB0", "ftdi_sio", "FTDI", "RS485"));
    std::filesystem::create_directories(tree.dev_root());
    std::filesystem::create_symlink(line.path(), tree.dev_root() + "/ttyUSB0");

    QTemporaryDir folder;
    TForm1Env env;
    env.ConfigFolder = folder.path();
    TForm1 window(env);
    window.show();
    window.findChild<QRadioButton*>(QStringLiteral("RadioButton2"))->click();

    std::printf("window stall during a read of a reader answering %u ms late (tick %d ms)\n", late_ms,
                tick_ms);
    std::vector<qint64> stalls;
    for (int round = 0; round < rounds; ++round) {
        const stall_figures figures = measure(window);
        stalls.push_back(figures.stall_ms);
        std::printf("read %lld ms, longest stall %lld ms\n", static_cast<long long>(figures.read_ms),
                    static_cast<long long>(figures.stall_ms));
    }
    std::sort(stalls.begin(), stalls.end());
    std::printf("longest UI stall per read: median %lld ms, worst %lld ms (goal: under 100 ms)\n",
                static_cast<long long>(stalls[stalls.size() / 2]), static_cast<long long>(stalls.back()));
    return 0;
}
