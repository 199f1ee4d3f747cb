// libkvsdk bound at run time: one typed pointer per entry point the program uses, filled
// by name when the library is loaded. Meaningful only while KvSdkLoaded() is true.
#pragma once

#include <cstdint>

#include "KvReaderApiType.h"

using KV_RESULT = std::uint32_t;
inline constexpr KV_RESULT KV_SUCCESS = 0;

struct TKvSdkEntryPoints {
    std::uint32_t (*KV_GetVersion)();
    KV_RESULT (*KV_InitializeLib)();
    KV_RESULT (*KV_Uninitialize)();
    KV_RESULT (*KV_CloseResource)(std::uint32_t handle);
    KV_RESULT (*KV_FindEndPoints)(std::uint32_t* handle, std::uint8_t type_mask, std::uint32_t* count);
    KV_RESULT (*KV_GetFoundEndPointInfo)(std::uint32_t handle, std::uint32_t index, TKV_ENDPOINT_INFO* out);
    KV_RESULT (*KV_FindDevices)(std::uint32_t* handle, std::uint8_t type_mask, std::uint32_t* count);
    KV_RESULT(*KV_GetFoundDeviceInfo)
    (std::uint32_t handle, std::uint32_t index, TKV_ENDPOINT_INFO* endpoint, TKV_DEVICE_INFO_EXT* device);
    KV_RESULT (*KV_InitDevice)(const TPKV_ENDPOINT* endpoint, std::uint8_t address);
    KV_RESULT (*KV_CloseDevice)(const TPKV_ENDPOINT* endpoint, std::uint8_t address);
    KV_RESULT (*KV_GetInfo)(const TPKV_ENDPOINT* endpoint, std::uint8_t address, void* out);
    KV_RESULT (*KV_GetInfoExt)(const TPKV_ENDPOINT* endpoint, std::uint8_t address, TKV_DEVICE_INFO_EXT* out);
    KV_RESULT (*KV_SetCardsMask)(const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t card_mask);
    KV_RESULT (*KV_ClearProfiles)(const TPKV_ENDPOINT* endpoint, std::uint8_t address);
    KV_RESULT(*KV_WriteProfile)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t profile_num, std::uint8_t block_num,
     const TKV_CARD_AUTH_PARAMS* params);
    KV_RESULT(*KV_GetStatus)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t* status_type, std::uint8_t* pin_states,
     TKV_CARD_INFO* card, TKV_CARD_MEMORY* memory);
    KV_RESULT (*KV_ResetField)(const TPKV_ENDPOINT* endpoint, std::uint8_t address);
    KV_RESULT(*KV_Iso_Ras)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint16_t* sak, std::uint16_t* atqa, void* uid,
     std::int32_t size);
    KV_RESULT(*KV_MF_AuthorizeClassic)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t block, std::uint8_t key_type,
     const void* key6);
    KV_RESULT(*KV_MF_ReadBlock)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t block, std::uint8_t flags,
     void* buffer, std::int32_t size);
    KV_RESULT(*KV_MF_WriteBlock)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t block, std::uint8_t flags,
     const void* data, std::int32_t size);
    KV_RESULT(*KV_UpdateFirmware)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, const char* firmware_path,
     TKV_FIRMWARE_PROGRESS callback);
    KV_RESULT(*KV_Iso_Rats)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, void* buffer, std::int32_t size,
     std::int32_t* length);
    KV_RESULT(*KV_Iso_Exchange)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, const void* command, std::int32_t command_length,
     void* response, std::int32_t response_size, std::int32_t* response_length);
    KV_RESULT(*KV_Iso_Auth)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint16_t key_number, const void* key,
     std::int32_t key_length);
    KV_RESULT(*KV_GetCard)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t* status, void* buffer,
     std::int32_t size, std::int32_t* length);
    KV_RESULT (*KV_UnlockSettigns)(const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint16_t pin);
    KV_RESULT (*KV_CommitSettings)(const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint16_t pin);
    KV_RESULT(*KV_ReadSettingsBlock)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t bank, std::uint16_t block,
     void* buffer, std::int32_t size);
    KV_RESULT(*KV_WriteSettingsBlock)
    (const TPKV_ENDPOINT* endpoint, std::uint8_t address, std::uint8_t bank, std::uint16_t block,
     const void* data, std::int32_t size);
};

// The bound entry points, process-wide.
extern TKvSdkEntryPoints KvSdk;

// The library's file name as the loader asks the system for it.
inline constexpr const char* KvSdkFileName = "libkvsdk.so.1";

// Loads the library (unless loaded) and binds every entry point; a missing name releases
// the library again. True when loaded and fully bound.
bool LoadKvSdk();
bool KvSdkLoaded();
void UnloadKvSdk();
