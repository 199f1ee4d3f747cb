// Discovery over a device tree whose attribute files hold arbitrary contents: the hidraw
// device's uevent and report descriptor, the USB product string and the legacy port type.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "communication/enumerate_ports.h"
#include "communication/hid/report_descriptor.h"
#include "communication/tests/fake_device_tree.h"

namespace {

namespace fs = std::filesystem;
using communication::testing::fake_device_tree;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

struct tree_files {
    std::unique_ptr<fake_device_tree> tree;
    fs::path uevent;
    fs::path report_descriptor;
    fs::path usb_product;
    fs::path port_type;
};

// One reader and one legacy port, built once; each input rewrites their attribute files.
tree_files& files() {
    static tree_files f = [] {
        tree_files made;
        made.tree = std::make_unique<fake_device_tree>();
        made.tree->add_hidraw({});
        made.tree->add_tty(communication::testing::fake_tty_node::platform_port("ttyS0", "serial8250", "4"));
        const fs::path sys(made.tree->sys_root());
        const auto hid = fs::canonical(sys / "class/hidraw/hidraw0/device");
        made.uevent = hid / "uevent";
        made.report_descriptor = hid / "report_descriptor";
        made.usb_product = hid.parent_path().parent_path() / "product";
        made.port_type = sys / "class/tty/ttyS0/type";
        return made;
    }();
    return f;
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    auto& f = files();
    const auto descriptor = in.ConsumeRandomLengthString(512);
    const auto product = in.ConsumeRandomLengthString(64);
    const auto port_type = in.ConsumeRandomLengthString(8);
    const auto uevent = in.ConsumeRemainingBytesAsString();
    write_file(f.uevent, uevent);
    write_file(f.report_descriptor, descriptor);
    write_file(f.usb_product, product);
    write_file(f.port_type, port_type);

    const auto ports = communication::enumerate_ports(communication::endpoint_type_usbhid |
                                                          communication::endpoint_type_serial,
                                                      &communication::default_reader_filter);
    for (const auto& port : ports) {
        if (port.type != communication::endpoint_type_usbhid)
            continue;
        require(port.vendor_id == 0x1FC9 && port.product_id == 0x000B, "a device the filter does not name");
        const auto caps = communication::hid::parse_report_descriptor(
            reinterpret_cast<const std::uint8_t*>(descriptor.data()), descriptor.size());
        require(caps && caps->usage_page >= 0xFF00, "a device without the vendor page");
    }
    return 0;
}
