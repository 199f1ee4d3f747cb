/* A stand-in libkvsdk that exports every entry point the program binds except
 * KV_WriteSettingsBlock. Loading it marks the environment so the test can tell it was found. */
#include <stdint.h>
#include <stdlib.h>

__attribute__((constructor)) static void mark_loaded(void) {
    setenv("KVSDK_FAKE_LOADED", "1", 1);
}

#define FAKE(name)                                                                                           \
    uint32_t name(void) {                                                                                    \
        return 1;                                                                                            \
    }

uint32_t KV_GetVersion(void) {
    return 0x00090009u;
}
FAKE(KV_InitializeLib)
FAKE(KV_Uninitialize)
FAKE(KV_CloseResource)
FAKE(KV_FindEndPoints)
FAKE(KV_GetFoundEndPointInfo)
FAKE(KV_FindDevices)
FAKE(KV_GetFoundDeviceInfo)
FAKE(KV_InitDevice)
FAKE(KV_CloseDevice)
FAKE(KV_GetInfo)
FAKE(KV_GetInfoExt)
FAKE(KV_SetCardsMask)
FAKE(KV_ClearProfiles)
FAKE(KV_WriteProfile)
FAKE(KV_GetStatus)
FAKE(KV_ResetField)
FAKE(KV_Iso_Ras)
FAKE(KV_MF_AuthorizeClassic)
FAKE(KV_MF_ReadBlock)
FAKE(KV_MF_WriteBlock)
FAKE(KV_UpdateFirmware)
FAKE(KV_Iso_Rats)
FAKE(KV_Iso_Exchange)
FAKE(KV_Iso_Auth)
FAKE(KV_GetCard)
FAKE(KV_UnlockSettigns)
FAKE(KV_CommitSettings)
FAKE(KV_ReadSettingsBlock)
