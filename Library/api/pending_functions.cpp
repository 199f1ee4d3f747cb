// Device functions whose operations are not built yet. Each moves to its own file, with
// its real body, as its operation lands.
#include "kvsdk.h"

extern "C" {

KV_API KV_RESULT KV_SetCardsMask(const _KV_ENDPOINT*, uint8_t, uint8_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_ClearProfiles(const _KV_ENDPOINT*, uint8_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_WriteProfile(const _KV_ENDPOINT*, uint8_t, uint8_t, uint8_t,
                                 const _KV_CARD_AUTH_PARAMS*) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_UnlockSettigns(const _KV_ENDPOINT*, uint8_t, uint16_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_CommitSettings(const _KV_ENDPOINT*, uint8_t, uint16_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_ReadSettingsBlock(const _KV_ENDPOINT*, uint8_t, uint8_t, uint16_t, void*, int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_WriteSettingsBlock(const _KV_ENDPOINT*, uint8_t, uint8_t, uint16_t, const void*,
                                       int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_GetCard(const _KV_ENDPOINT*, uint8_t, uint8_t*, void*, int32_t, int32_t*) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_ResetField(const _KV_ENDPOINT*, uint8_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_Iso_Rats(const _KV_ENDPOINT*, uint8_t, void*, int32_t, int32_t*) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_Iso_Ras(const _KV_ENDPOINT*, uint8_t, uint16_t*, uint16_t*, void*, int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_Iso_Exchange(const _KV_ENDPOINT*, uint8_t, const void*, int32_t, void*, int32_t,
                                 int32_t*) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_Iso_Auth(const _KV_ENDPOINT*, uint8_t, uint16_t, const void*, int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_MF_AuthorizeClassic(const _KV_ENDPOINT*, uint8_t, uint8_t, uint8_t, const void*) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_MF_ReadBlock(const _KV_ENDPOINT*, uint8_t, uint8_t, uint8_t, void*, int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_MF_WriteBlock(const _KV_ENDPOINT*, uint8_t, uint8_t, uint8_t, const void*, int32_t) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_WriteBlock(const _KV_ENDPOINT*, uint8_t, const _KV_CARD_MEMORY*) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_ReadBlockDirect(const _KV_ENDPOINT*, uint8_t, _KV_CARD_MEMORY*,
                                    const _KV_CARD_AUTH_PARAMS*) {
    return KV_NOT_IMPLEMENTED;
}
KV_API KV_RESULT KV_WriteBlockDirect(const _KV_ENDPOINT*, uint8_t, const _KV_CARD_MEMORY*,
                                     const _KV_CARD_AUTH_PARAMS*) {
    return KV_NOT_IMPLEMENTED;
}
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
