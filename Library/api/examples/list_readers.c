/* Lists the reader endpoints of this machine and the extended information of each reader.
 * With serial ports named on the command line (/dev/ttyUSB0, COM3), asks those instead. */
#include <stdio.h>

#include "kvsdk.h"

/* Initialises the reader at bus address 0 and prints its identity. */
static void show_reader(const _KV_ENDPOINT* endpoint) {
    _KV_DEVICE_INFO_EXT info;
    /* Bus address 0: the only reader behind a USB endpoint, the first on an RS-485 line. */
    KV_RESULT result = KV_InitDevice(endpoint, 0);
    if (result == KV_SUCCESS)
        result = KV_GetInfoExt(endpoint, 0, &info);
    if (result == KV_SUCCESS)
        printf("  reader %u: serial %u, type %u, firmware %u.%u\n", (unsigned)info.address,
               (unsigned)info.serial, (unsigned)info.device_Type, (unsigned)(info.firmware >> 8),
               (unsigned)(info.firmware & 0xFF));
    else
        printf("  no reader (result %u)\n", (unsigned)result);
    KV_CloseDevice(endpoint, 0);
}

int main(int argc, char** argv) {
    uint32_t list = 0;
    uint32_t count = 0;
    uint32_t i;
    int arg;

    if (KV_InitializeLib() != KV_SUCCESS)
        return 1;
    if (argc > 1) {
        for (arg = 1; arg < argc; ++arg) {
            _KV_ENDPOINT endpoint;

            endpoint.ENDPOINT_TYPE = ET_SERIAL;
            endpoint.address = argv[arg];
            printf("serial %s\n", argv[arg]);
            show_reader(&endpoint);
        }
        KV_Uninitialize();
        return 0;
    }
    /* 3: USB HID readers and serial ports. */
    if (KV_FindEndPoints(&list, 3, &count) != KV_SUCCESS)
        return 1;
    printf("%u endpoint(s)\n", (unsigned)count);
    for (i = 0; i < count; ++i) {
        _KV_ENDPOINT_INFO found;
        _KV_ENDPOINT endpoint;

        if (KV_GetFoundEndPointInfo(list, i, &found) != KV_SUCCESS)
            continue;
        printf("%s %s (%s)\n", found.ENDPOINT_TYPE == ET_USBHID ? "usb" : "serial", found.address,
               found.friendly_name);
        endpoint.ENDPOINT_TYPE = found.ENDPOINT_TYPE;
        endpoint.address = found.address;
        show_reader(&endpoint);
    }
    KV_CloseResource(list);
    KV_Uninitialize();
    return 0;
}
