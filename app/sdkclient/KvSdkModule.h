// Loading a shared library module: the platform part of the SDK binding.
#pragma once

// Opens `file_name` by the system's normal search, then from the executable's own folder,
// then from the executable's ../lib. The current working directory is never searched.
// Null when none of them has it.
void* OpenKvSdkModule(const char* file_name);
void* KvSdkModuleSymbol(void* module, const char* name);
void CloseKvSdkModule(void* module);
