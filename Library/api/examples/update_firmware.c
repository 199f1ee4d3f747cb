/* Loads a firmware image into one reader, drawing the progress as a bar, and explains the
 * result when the update fails.
 *
 * usage: update_firmware [--usb] [--address A] ENDPOINT IMAGE
 *   ENDPOINT  a serial port (/dev/ttyUSB0, COM3) or, with --usb, a USB reader's serial number
 *   IMAGE     the firmware file, sent as it is in 32-byte blocks */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvsdk.h"

/* [progress] */
/* Runs on the thread that called KV_UpdateFirmware, which waits for it: it only draws. */
static void KV_CALL show_progress(int mode, int current_block, int total_blocks, int error) {
    enum { WIDTH = 40 };
    char bar[WIDTH + 1];
    int filled = total_blocks > 0 ? (int)((long long)current_block * WIDTH / total_blocks) : 0;
    int i;
    if (filled > WIDTH)
        filled = WIDTH;
    for (i = 0; i < WIDTH; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[WIDTH] = '\0';
    switch (mode) {
    case STAGE_BOOT:
        printf("switching to the boot loader, %d blocks to send\n", total_blocks);
        break;
    case STAGE_WRITE:
        printf("[%s] %d/%d\n", bar, current_block, total_blocks);
        break;
    case STAGE_COMPLETE:
        printf("[%s] %d/%d done\n", bar, total_blocks, total_blocks);
        break;
    case STAGE_COMPLETE_ERROR:
        printf("[%s] stopped at block %d of %d (result %d)\n", bar, current_block, total_blocks, error);
        break;
    default:
        break;
    }
    fflush(stdout);
}
/* [progress] */

/* [explain] */
/* What each result of KV_UpdateFirmware means to the installer. */
static const char* explain(KV_RESULT result) {
    switch (result) {
    case KV_SUCCESS:
        return "the reader took the new firmware; it restarts and needs KV_InitDevice";
    case KV_FILE_NOT_FOUND:
        return "the image file cannot be read (missing, not a regular file, or no permission)";
    case KV_INVALID_ARGUMENT:
        return "the image is empty or larger than 2 MiB, or the endpoint is missing";
    case KV_UNSUPPORTED_CONNECTION_TYPE:
        return "the endpoint is neither a serial port nor a USB reader";
    case KV_INVALID_DEVICE_ADDRESS:
        return "no such bus address: 0-3 on a serial line, 0 on a USB reader";
    case KV_OPEN_CONNECTION_ERROR:
        return "the port cannot be opened: check the name and that no other program holds it";
    case KV_FIRMWARE_MISMATCH:
        return "the image is not meant for this reader model";
    case KV_DEVICE_NOT_RESPONDING:
        return "the reader stopped answering; it may wait in its boot loader: run the update again";
    case KV_DEVICE_DISCONNECTED:
        return "the reader or its adapter was unplugged";
    case KV_COMMUNICATION_ERROR:
        return "the line corrupts the frames: check the wiring and termination";
    case KV_FAIL:
        return "the boot loader refused a block three times or stayed busy; run the update again";
    default:
        return "unexpected result";
    }
}
/* [explain] */

static int usage(void) {
    fprintf(stderr, "usage: update_firmware [--usb] [--address A] ENDPOINT IMAGE\n");
    return 2;
}

int main(int argc, char** argv) {
    _KV_ENDPOINT endpoint;
    uint8_t address = 0;
    const char* image = NULL;
    KV_RESULT result;
    int i;

    endpoint.ENDPOINT_TYPE = ET_SERIAL;
    endpoint.address = NULL;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--usb") == 0)
            endpoint.ENDPOINT_TYPE = ET_USBHID;
        else if (strcmp(argv[i], "--address") == 0 && i + 1 < argc)
            address = (uint8_t)atoi(argv[++i]);
        else if (argv[i][0] != '-' && endpoint.address == NULL)
            endpoint.address = argv[i];
        else if (argv[i][0] != '-' && image == NULL)
            image = argv[i];
        else
            return usage();
    }
    if (endpoint.address == NULL || image == NULL)
        return usage();

    /* [update] */
    /* No KV_InitDevice first: the boot loader needs no key. This call blocks for the whole
     * transfer, minutes for a large image. */
    result = KV_UpdateFirmware(&endpoint, address, image, show_progress);
    printf("result %u: %s\n", (unsigned)result, explain(result));
    /* The reader's entry stays until closed, whatever the outcome. */
    KV_CloseDevice(&endpoint, address);
    /* [update] */
    return result == KV_SUCCESS ? 0 : 1;
}
