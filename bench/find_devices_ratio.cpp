// KV_FindDevices probes lines side by side: N silent serial lines should cost about the
// time of one. Measures 1 and 4 pseudo-terminals with no reader behind them.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/connection_table.h"
#include "communication/serial/serial_connection.h"
#include "communication/tests/fake_device_tree.h"
#include "communication/tests/pty_pair.h"
#include "kvsdk.h"

namespace {

double seconds_to_find(int lines) {
    communication::testing::fake_device_tree tree;
    std::vector<std::unique_ptr<communication::testing::pty_pair>> ptys;
    std::map<std::string, std::string> slave_of;
    for (int n = 0; n < lines; ++n) {
        const std::string name = "ttyUSB" + std::to_string(n);
        tree.add_tty(communication::testing::fake_tty_node::usb_adapter(name, "ftdi_sio", "FTDI", "RS485"));
        ptys.push_back(std::make_unique<communication::testing::pty_pair>());
        slave_of[tree.dev_root() + "/" + name] = ptys.back()->slave_path();
    }
    kv::connections().set_factory([&](std::uint8_t, const std::string& address) -> kv::shared_connection {
        return std::make_shared<communication::serial_connection>(slave_of.at(address));
    });
    uint32_t handle = 0, count = 0;
    const auto start = std::chrono::steady_clock::now();
    KV_FindDevices(&handle, 2, &count);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KV_CloseResource(handle);
    kv::connections().clear();
    kv::connections().set_factory(nullptr);
    return seconds;
}

} // namespace

int main() {
    const double one = seconds_to_find(1);
    const double four = seconds_to_find(4);
    std::printf("1 silent line    %6.2f s\n", one);
    std::printf("4 silent lines   %6.2f s\n", four);
    std::printf("ratio            %6.2f (goal below 1.3)\n", four / one);
    return 0;
}
