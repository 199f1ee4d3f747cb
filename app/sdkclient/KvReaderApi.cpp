#include "KvReaderApi.h"

#include "KvSdkModule.h"

TKvSdkEntryPoints KvSdk{};

namespace {

void* Module = nullptr;

template <typename F> bool Bind(F& pointer, const char* name) {
    void* address = KvSdkModuleSymbol(Module, name);
    if (address == nullptr)
        return false;
    pointer = reinterpret_cast<F>(address);
    return true;
}

// Binding order is that of the entry point table.
bool BindAll() {
    auto& s = KvSdk;
    return Bind(s.KV_GetVersion, "KV_GetVersion") && Bind(s.KV_InitializeLib, "KV_InitializeLib") &&
           Bind(s.KV_Uninitialize, "KV_Uninitialize") && Bind(s.KV_CloseResource, "KV_CloseResource") &&
           Bind(s.KV_FindEndPoints, "KV_FindEndPoints") &&
           Bind(s.KV_GetFoundEndPointInfo, "KV_GetFoundEndPointInfo") &&
           Bind(s.KV_FindDevices, "KV_FindDevices") &&
           Bind(s.KV_GetFoundDeviceInfo, "KV_GetFoundDeviceInfo") && Bind(s.KV_InitDevice, "KV_InitDevice") &&
           Bind(s.KV_CloseDevice, "KV_CloseDevice") && Bind(s.KV_GetInfo, "KV_GetInfo") &&
           Bind(s.KV_GetInfoExt, "KV_GetInfoExt") && Bind(s.KV_SetCardsMask, "KV_SetCardsMask") &&
           Bind(s.KV_ClearProfiles, "KV_ClearProfiles") && Bind(s.KV_WriteProfile, "KV_WriteProfile") &&
           Bind(s.KV_GetStatus, "KV_GetStatus") && Bind(s.KV_ResetField, "KV_ResetField") &&
           Bind(s.KV_Iso_Ras, "KV_Iso_Ras") && Bind(s.KV_MF_AuthorizeClassic, "KV_MF_AuthorizeClassic") &&
           Bind(s.KV_MF_ReadBlock, "KV_MF_ReadBlock") && Bind(s.KV_MF_WriteBlock, "KV_MF_WriteBlock") &&
           Bind(s.KV_UpdateFirmware, "KV_UpdateFirmware") && Bind(s.KV_Iso_Rats, "KV_Iso_Rats") &&
           Bind(s.KV_Iso_Exchange, "KV_Iso_Exchange") && Bind(s.KV_Iso_Auth, "KV_Iso_Auth") &&
           Bind(s.KV_GetCard, "KV_GetCard") && Bind(s.KV_UnlockSettigns, "KV_UnlockSettigns") &&
           Bind(s.KV_CommitSettings, "KV_CommitSettings") &&
           Bind(s.KV_ReadSettingsBlock, "KV_ReadSettingsBlock") &&
           Bind(s.KV_WriteSettingsBlock, "KV_WriteSettingsBlock");
}

} // namespace

bool LoadKvSdk() {
    if (Module != nullptr)
        return true;
    try {
        Module = OpenKvSdkModule(KvSdkFileName);
        if (Module == nullptr)
            return false;
        if (!BindAll()) {
            UnloadKvSdk();
            return false;
        }
        return true;
    } catch (...) {
        UnloadKvSdk();
        return false;
    }
}

bool KvSdkLoaded() {
    return Module != nullptr;
}

void UnloadKvSdk() {
    if (Module != nullptr)
        CloseKvSdkModule(Module);
    Module = nullptr;
    KvSdk = TKvSdkEntryPoints{};
}
