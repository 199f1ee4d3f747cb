// Device functions whose operations are not built yet. Each moves to its own file, with
// its real body, as its operation lands.
#include "kvsdk.h"

extern "C" {

KV_API KV_RESULT KV_Subscribe(uint32_t*, const _KV_ENDPOINT*, uint8_t, uint32_t, int) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_PollEvents(uint32_t, uint32_t*, const void**, int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_UpdateFirmware(const _KV_ENDPOINT*, uint8_t, const char*, KV_FIRMWARE_PROGRESS) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_FP_EnrollAndStoreRam(const _KV_ENDPOINT*, uint8_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_FP_ReadEnroll(const _KV_ENDPOINT*, uint8_t, void*, int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_FP_ReadEnrollToFile(const _KV_ENDPOINT*, uint8_t, const char*) {
    return KV_NOT_IMPLEMENTED;
}

} // extern "C"
