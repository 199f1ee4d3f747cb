#include "KvSdkModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace {

// Folder of the running executable, without a trailing slash; empty when unknown.
std::string ExecutableFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

void* OpenPath(const std::string& path) {
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

void* OpenKvSdkModule(const char* file_name) {
    const std::string name(file_name);
    // A bare name (no slash) makes dlopen use the normal search order only.
    if (void* module = OpenPath(name))
        return module;
    const std::string folder = ExecutableFolder();
    if (folder.empty())
        return nullptr;
    if (void* module = OpenPath(folder + "/" + name))
        return module;
    return OpenPath(folder + "/../lib/" + name);
}

void* KvSdkModuleSymbol(void* module, const char* name) {
    return ::dlsym(module, name);
}

void CloseKvSdkModule(void* module) {
    ::dlclose(module);
}
