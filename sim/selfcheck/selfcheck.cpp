// Drives libkvsdk through its C interface against two simulated readers on a
// pseudo-terminal and prints each step, so a fresh build can be seen to work end to end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvsdk.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

namespace {

int failures = 0;

void step(const char* what, KV_RESULT result, KV_RESULT expected = KV_SUCCESS) {
    const bool ok = result == expected;
    failures += ok ? 0 : 1;
    std::printf("  %-44s -> %2u %s\n", what, static_cast<unsigned>(result), ok ? "ok" : "UNEXPECTED");
}

} // namespace

int main() {
    kvsim::simulated_bus bus;
    kvsim::reader_identity first;
    first.serial = 0x00C0FFEE;
    bus.attach(0, first);
    kvsim::reader_identity second;
    second.serial = 0x00BEEF01;
    second.firmware = 0x030E;
    bus.attach(2, second);
    kvsim::pty_reader line(bus);
    const std::string& port = line.path();

    std::printf("libkvsdk version %u.%u\n", KV_GetVersion() >> 16, KV_GetVersion() & 0xFFFF);
    step("KV_InitializeLib", KV_InitializeLib());

    uint32_t handle = 0, count = 0;
    step("KV_FindEndPoints (HID and serial)", KV_FindEndPoints(&handle, 3, &count));
    std::printf("    %u endpoint(s) on this machine\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        _KV_ENDPOINT_INFO info;
        if (KV_GetFoundEndPointInfo(handle, i, &info) == KV_SUCCESS)
            std::printf("    %s %s \"%s\"\n", info.ENDPOINT_TYPE == ET_USBHID ? "HID   " : "serial",
                        info.address, info.friendly_name);
    }
    step("KV_CloseResource", KV_CloseResource(handle));

    std::printf("simulated RS-485 line on %s with readers at addresses 0 and 2\n", port.c_str());
    const _KV_ENDPOINT endpoint{ET_SERIAL, port.c_str()};
    for (uint8_t address = 0; address < 4; ++address) {
        _KV_DEVICE_INFO_EXT ext;
        const auto r = KV_GetInfoExt(&endpoint, address, &ext);
        const bool present = address == 0 || address == 2;
        step(("KV_GetInfoExt address " + std::to_string(address)).c_str(), r,
             present ? KV_SUCCESS : KV_DEVICE_NOT_RESPONDING);
        if (r == KV_SUCCESS)
            std::printf("    serial %08X, firmware %u.%u, model %u\n", ext.serial, ext.firmware >> 8,
                        ext.firmware & 0xFF, ext.device_Type);
    }

    step("KV_GetStatus before KV_InitDevice", KV_GetStatus(&endpoint, 0, nullptr, nullptr, nullptr, nullptr),
         KV_NEED_INITIALIZATION);
    step("KV_InitDevice address 0 (key exchange)", KV_InitDevice(&endpoint, 0));
    step("KV_InitDevice address 2 (key exchange)", KV_InitDevice(&endpoint, 2));
    _KV_DEVICE_INFO info;
    step("KV_GetInfo address 0 (enciphered)", KV_GetInfo(&endpoint, 0, &info));
    uint8_t status = 0, pins = 0;
    step("KV_GetStatus address 2 (enciphered)", KV_GetStatus(&endpoint, 2, &status, &pins, nullptr, nullptr));
    std::printf("    status type %u, pin states %02X\n", status, pins);
    step("KV_CloseDevice address 0", KV_CloseDevice(&endpoint, 0));
    step("KV_CloseDevice address 2", KV_CloseDevice(&endpoint, 2));
    step("KV_CloseDevice again", KV_CloseDevice(&endpoint, 2), KV_FAIL);
    step("KV_Uninitialize", KV_Uninitialize());

    std::printf("self-check: %s\n", failures == 0 ? "all steps as expected" : "FAILED");
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
