/* One KV_GetStatus round trip timed in C, for python_status_ratio.py: the Python binding's
 * reader.status() is set beside it on the same reader, in the same process. */
#include <stdint.h>
#include <time.h>

#include "kvsdk.h"

double kvbench_status_round_us(const _KV_ENDPOINT* endpoint, uint8_t address, KV_RESULT* result);

double kvbench_status_round_us(const _KV_ENDPOINT* endpoint, uint8_t address, KV_RESULT* result) {
    struct timespec start, end;
    uint8_t type = 0;
    uint8_t pins = 0;
    _KV_CARD_INFO card;
    _KV_CARD_MEMORY memory;

    clock_gettime(CLOCK_MONOTONIC, &start);
    *result = KV_GetStatus(endpoint, address, &type, &pins, &card, &memory);
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}
