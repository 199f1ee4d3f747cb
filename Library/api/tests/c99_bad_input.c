/* Calls every exported function with hostile arguments: null pointers, endpoint types 0
 * and 7, bus addresses above the limit, handle 0 and a made-up handle. Each call must
 * come back with a result code; none may crash. */
#include <stdio.h>
#include <string.h>

#include "kvsdk.h"

static int failures = 0;

static void expect_code(const char* what, KV_RESULT r) {
    if (r > KV_FINGERPRINT_NOT_FOUND) {
        printf("%s returned %u, not a result code\n", what, (unsigned)r);
        ++failures;
    }
}

static void expect_success(const char* what, KV_RESULT r) {
    if (r != KV_SUCCESS) {
        printf("%s returned %u, expected success\n", what, (unsigned)r);
        ++failures;
    }
}

static void device_calls(const _KV_ENDPOINT* e, uint8_t a) {
    uint8_t buffer[64];
    int32_t length = 0;
    uint16_t sak = 0, atqa = 0;
    _KV_CODOGRAMM codogramm;
    _KV_CARD_MEMORY memory;
    _KV_CARD_AUTH_PARAMS params;
    memset(&codogramm, 0, sizeof codogramm);
    memset(&memory, 0, sizeof memory);
    memset(&params, 0, sizeof params);

    expect_code("KV_InitDevice", KV_InitDevice(e, a));
    expect_code("KV_GetInfo", KV_GetInfo(e, a, NULL));
    expect_code("KV_GetInfoExt", KV_GetInfoExt(e, a, NULL));
    expect_code("KV_GetStatus", KV_GetStatus(e, a, NULL, NULL, NULL, NULL));
    expect_code("KV_IsolateDevice", KV_IsolateDevice(e, a));
    expect_code("KV_ResetIsolation", KV_ResetIsolation(e, a));
    expect_code("KV_SetControlOutputState", KV_SetControlOutputState(e, a, 1, 2, 3));
    expect_code("KV_StartCodogramm", KV_StartCodogramm(e, a, 1, 2, 3, 4, 5));
    expect_code("KV_WriteCodogramm", KV_WriteCodogramm(e, a, 1, NULL));
    expect_code("KV_WriteCodogramm", KV_WriteCodogramm(e, a, 1, &codogramm));
    expect_code("KV_SetCardsMask", KV_SetCardsMask(e, a, 0xFF));
    expect_code("KV_ClearProfiles", KV_ClearProfiles(e, a));
    expect_code("KV_WriteProfile", KV_WriteProfile(e, a, 1, 1, NULL));
    expect_code("KV_UnlockSettigns", KV_UnlockSettigns(e, a, 1234));
    expect_code("KV_CommitSettings", KV_CommitSettings(e, a, 1234));
    expect_code("KV_ReadSettingsBlock", KV_ReadSettingsBlock(e, a, 0, 0, NULL, 32));
    expect_code("KV_ReadSettingsBlock", KV_ReadSettingsBlock(e, a, 0, 0, buffer, -1));
    expect_code("KV_WriteSettingsBlock", KV_WriteSettingsBlock(e, a, 0, 0, NULL, 32));
    expect_code("KV_GetCard", KV_GetCard(e, a, NULL, NULL, 0, NULL));
    expect_code("KV_ResetField", KV_ResetField(e, a));
    expect_code("KV_Iso_Rats", KV_Iso_Rats(e, a, NULL, 0, NULL));
    expect_code("KV_Iso_Ras", KV_Iso_Ras(e, a, NULL, NULL, NULL, 0));
    expect_code("KV_Iso_Ras", KV_Iso_Ras(e, a, &sak, &atqa, buffer, (int32_t)sizeof buffer));
    expect_code("KV_Iso_Exchange", KV_Iso_Exchange(e, a, NULL, 10, NULL, 0, NULL));
    expect_code("KV_Iso_Exchange", KV_Iso_Exchange(e, a, buffer, -5, buffer, -5, &length));
    expect_code("KV_Iso_Auth", KV_Iso_Auth(e, a, 0x9003, NULL, 16));
    expect_code("KV_MF_AuthorizeClassic", KV_MF_AuthorizeClassic(e, a, 4, 0x60, NULL));
    expect_code("KV_MF_ReadBlock", KV_MF_ReadBlock(e, a, 4, 0, NULL, 16));
    expect_code("KV_MF_WriteBlock", KV_MF_WriteBlock(e, a, 4, 0, NULL, 16));
    expect_code("KV_WriteBlock", KV_WriteBlock(e, a, NULL));
    expect_code("KV_ReadBlockDirect", KV_ReadBlockDirect(e, a, NULL, NULL));
    expect_code("KV_WriteBlockDirect", KV_WriteBlockDirect(e, a, &memory, NULL));
    expect_code("KV_UpdateFirmware", KV_UpdateFirmware(e, a, NULL, NULL));
    expect_code("KV_UpdateFirmware", KV_UpdateFirmware(e, a, "/nonexistent/firmware.bin", NULL));
    expect_code("KV_FP_EnrollAndStoreRam", KV_FP_EnrollAndStoreRam(e, a));
    expect_code("KV_FP_ReadEnroll", KV_FP_ReadEnroll(e, a, NULL, 0));
    expect_code("KV_FP_ReadEnrollToFile", KV_FP_ReadEnrollToFile(e, a, NULL));
    expect_code("KV_CloseDevice", KV_CloseDevice(e, a));
    {
        uint32_t handle = 0;
        expect_code("KV_Subscribe", KV_Subscribe(NULL, e, a, 0xFFFFFFFFu, -1));
        expect_code("KV_Subscribe", KV_Subscribe(&handle, e, a, 0xFFFFFFFFu, -1));
        if (handle != 0)
            KV_CloseResource(handle);
    }
}

int main(void) {
    static const uint8_t types[] = {0, 7, 1, 2};
    static const uint8_t addresses[] = {0, 4, 200};
    uint32_t handle = 0, count = 0, type = 0;
    const void* payload = NULL;
    _KV_ENDPOINT_INFO info;
    _KV_DEVICE_INFO_EXT device;
    size_t t, a;

    expect_success("KV_InitializeLib", KV_InitializeLib());
    if (KV_GetVersion() != 0x00010003u) {
        printf("KV_GetVersion returned %08x\n", (unsigned)KV_GetVersion());
        ++failures;
    }

    expect_code("KV_FindEndPoints", KV_FindEndPoints(NULL, 3, NULL));
    expect_code("KV_FindDevices", KV_FindDevices(NULL, 0, NULL));
    expect_code("KV_GetFoundEndPointInfo", KV_GetFoundEndPointInfo(0, 0, NULL));
    expect_code("KV_GetFoundEndPointInfo", KV_GetFoundEndPointInfo(0xDEADBEEFu, 0, &info));
    expect_code("KV_GetFoundDeviceInfo", KV_GetFoundDeviceInfo(0, 0, NULL, NULL));
    expect_code("KV_GetFoundDeviceInfo", KV_GetFoundDeviceInfo(0xDEADBEEFu, 3, &info, &device));
    expect_code("KV_CloseResource", KV_CloseResource(0));
    expect_code("KV_CloseResource", KV_CloseResource(0xDEADBEEFu));
    expect_code("KV_PollEvents", KV_PollEvents(0, NULL, NULL, 0));
    expect_code("KV_PollEvents", KV_PollEvents(0xDEADBEEFu, &type, &payload, 0));

    expect_success("KV_FindEndPoints", KV_FindEndPoints(&handle, 0, &count));
    expect_code("KV_GetFoundEndPointInfo", KV_GetFoundEndPointInfo(handle, 0, NULL));
    expect_code("KV_GetFoundDeviceInfo", KV_GetFoundDeviceInfo(handle, 0, &info, &device));
    expect_code("KV_PollEvents", KV_PollEvents(handle, &type, &payload, 0));
    expect_success("KV_CloseResource", KV_CloseResource(handle));

    device_calls(NULL, 0);
    for (t = 0; t < sizeof types; ++t) {
        for (a = 0; a < sizeof addresses; ++a) {
            _KV_ENDPOINT endpoint;
            endpoint.ENDPOINT_TYPE = types[t];
            endpoint.address = types[t] == 2 ? "/nonexistent/ttyKV" : "NO-SUCH-READER";
            device_calls(&endpoint, addresses[a]);
            endpoint.address = NULL;
            device_calls(&endpoint, addresses[a]);
        }
    }

    expect_success("KV_Uninitialize", KV_Uninitialize());
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
