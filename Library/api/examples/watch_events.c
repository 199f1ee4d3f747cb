/* Prints the cards placed on and taken from one reader until Ctrl+C (SIGINT or SIGTERM on
 * Linux) or, with --count N, until N events have come. The library polls the reader; the
 * program sleeps in poll() on an eventfd (Linux) or in WaitForMultipleObjects() on an event
 * object (Windows) until the library signals that an event is queued.
 *
 * usage: watch_events [--usb] [--address A] [--count N] ENDPOINT
 *   ENDPOINT  a serial port (/dev/ttyUSB0, COM3) or, with --usb, a USB reader's serial number */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvsdk.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>
#endif

enum { CARD_PLACED = 2, CARD_REMOVED = 4 };

/* [take events] */
/* Takes every queued event; returns the number taken, or -1 when the queue is gone. */
static int print_events(uint32_t subscription) {
    int taken = 0;
    for (;;) {
        uint32_t type = 0;
        const void* payload = NULL;
        const KV_RESULT result = KV_PollEvents(subscription, &type, &payload, 0);
        if (result == KV_EVENT_QUEUE_EMPTY)
            return taken;
        if (result != KV_SUCCESS) {
            /* KV_EVENT_QUEUE_CLOSED: the reader was closed; anything else: a bad handle. */
            fprintf(stderr, "KV_PollEvents: result %u\n", (unsigned)result);
            return -1;
        }
        ++taken;
        if (type == CARD_PLACED) {
            /* Card type and 7 UID bytes, valid until this thread calls KV_PollEvents again. */
            const uint8_t* card = (const uint8_t*)payload;
            int i;
            printf("card placed: type %u, uid ", (unsigned)card[0]);
            for (i = 1; i < 8; ++i)
                printf("%02X", (unsigned)card[i]);
            printf("\n");
        } else if (type == CARD_REMOVED) {
            printf("card removed\n");
        }
        fflush(stdout);
    }
}
/* [take events] */

#if defined(_WIN32)

static HANDLE stop_event;

static BOOL WINAPI on_console_event(DWORD kind) {
    (void)kind;
    SetEvent(stop_event);
    return TRUE; /* handled: the wait below ends and the program closes what it opened */
}

/* [wait windows] */
/* Waits for events until Ctrl+C or until `wanted` events (negative: no limit); 0 when stopped. */
static int watch(const _KV_ENDPOINT* endpoint, uint8_t address, long wanted) {
    uint32_t subscription = 0;
    long seen = 0;
    int status = 0;
    KV_RESULT result;
    /* Auto-reset: the library sets it once per queued event, one wait takes one wake-up. */
    HANDLE wake = CreateEventW(NULL, FALSE, FALSE, NULL);
    stop_event = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (wake == NULL || stop_event == NULL || !SetConsoleCtrlHandler(on_console_event, TRUE))
        status = 1;
    result = status == 0 ? KV_Subscribe(&subscription, endpoint, address, CARD_PLACED | CARD_REMOVED, wake)
                         : KV_FAIL;
    if (result != KV_SUCCESS) {
        fprintf(stderr, "KV_Subscribe: result %u\n", (unsigned)result);
        if (wake != NULL)
            CloseHandle(wake);
        if (stop_event != NULL)
            CloseHandle(stop_event);
        return 1;
    }
    printf("watching %s, reader %u\n", endpoint->address, (unsigned)address);
    fflush(stdout);
    while (wanted < 0 || seen < wanted) {
        HANDLE waits[2];
        DWORD woken;
        int taken;
        waits[0] = wake;
        waits[1] = stop_event;
        woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1)
            break; /* Ctrl+C */
        if (woken != WAIT_OBJECT_0) {
            status = 1;
            break;
        }
        taken = print_events(subscription);
        if (taken < 0) {
            status = 1;
            break;
        }
        seen += taken;
    }
    /* The subscription goes first: the library sets the event until then. */
    KV_CloseResource(subscription);
    CloseHandle(wake);
    CloseHandle(stop_event);
    return status;
}
/* [wait windows] */

#else

/* [wait linux] */
/* Waits for events until SIGINT or SIGTERM or until `wanted` events (negative: no limit);
 * 0 when stopped. */
static int watch(const _KV_ENDPOINT* endpoint, uint8_t address, long wanted) {
    uint32_t subscription = 0;
    long seen = 0;
    int status = 0;
    KV_RESULT result;
    sigset_t stops;
    int wake;
    int signals;
    /* The stop signals arrive on a descriptor, so one poll() waits for them and the events. */
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &stops, NULL) != 0)
        return 1;
    signals = signalfd(-1, &stops, SFD_CLOEXEC);
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signals < 0 || wake < 0)
        return 1;
    result = KV_Subscribe(&subscription, endpoint, address, CARD_PLACED | CARD_REMOVED, wake);
    if (result != KV_SUCCESS) {
        fprintf(stderr, "KV_Subscribe: result %u\n", (unsigned)result);
        close(wake);
        close(signals);
        return 1;
    }
    printf("watching %s, reader %u\n", endpoint->address, (unsigned)address);
    fflush(stdout);
    while (wanted < 0 || seen < wanted) {
        struct pollfd waits[2];
        uint64_t count;
        int taken;
        waits[0].fd = wake;
        waits[0].events = POLLIN;
        waits[1].fd = signals;
        waits[1].events = POLLIN;
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            status = 1;
            break;
        }
        if (waits[1].revents != 0)
            break; /* SIGINT or SIGTERM */
        /* Reading resets the counter; the queue may hold more events than woke us. */
        if (read(wake, &count, sizeof count) < 0 && errno != EAGAIN) {
            status = 1;
            break;
        }
        taken = print_events(subscription);
        if (taken < 0) {
            status = 1;
            break;
        }
        seen += taken;
    }
    /* The subscription goes first: the library writes to the descriptor until then. */
    KV_CloseResource(subscription);
    close(wake);
    close(signals);
    return status;
}
/* [wait linux] */

#endif

static int usage(void) {
    fprintf(stderr, "usage: watch_events [--usb] [--address A] [--count N] ENDPOINT\n");
    return 2;
}

int main(int argc, char** argv) {
    _KV_ENDPOINT endpoint;
    uint8_t address = 0;
    long wanted = -1;
    KV_RESULT result;
    int status;
    int i;

    endpoint.ENDPOINT_TYPE = ET_SERIAL;
    endpoint.address = NULL;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--usb") == 0)
            endpoint.ENDPOINT_TYPE = ET_USBHID;
        else if (strcmp(argv[i], "--address") == 0 && i + 1 < argc)
            address = (uint8_t)atoi(argv[++i]);
        else if (strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            wanted = atol(argv[++i]);
        else if (argv[i][0] != '-' && endpoint.address == NULL)
            endpoint.address = argv[i];
        else
            return usage();
    }
    if (endpoint.address == NULL)
        return usage();

    /* Events need an initialised reader; the library keys it again by itself after a failure. */
    result = KV_InitDevice(&endpoint, address);
    if (result != KV_SUCCESS) {
        fprintf(stderr, "KV_InitDevice: result %u\n", (unsigned)result);
        return 1;
    }
    status = watch(&endpoint, address, wanted);
    KV_CloseDevice(&endpoint, address);
    return status;
}
