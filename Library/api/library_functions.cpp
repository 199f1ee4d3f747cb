#include "api/c_boundary.h"
#include "api/resource_table.h"
#include "api/subscription_teardown.h"
#include "trace/capture_file.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
constexpr std::uint32_t library_version = 0x00010003;

// KVSDK_TRACE names a capture file for every frame; KVSDK_TRACE_SECRETS=1 keeps PINs and keys
// in it. A file that cannot be created leaves tracing off: the library has nowhere to say so.
void start_trace_from_environment() noexcept {
    const char* path = std::getenv("KVSDK_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    const char* secrets = std::getenv("KVSDK_TRACE_SECRETS");
    try {
        kv::trace::start(path, secrets != nullptr && std::strcmp(secrets, "1") == 0);
    } catch (const std::exception&) {
    }
}
} // namespace

extern "C" {

KV_API KV_RESULT KV_InitializeLib(void) {
    static std::once_flag trace_read;
    std::call_once(trace_read, start_trace_from_environment);
    return KV_SUCCESS;
}

KV_API KV_RESULT KV_Uninitialize(void) {
    return KV_SUCCESS;
}

KV_API uint32_t KV_GetVersion(void) {
    return library_version;
}

KV_API KV_RESULT KV_CloseResource(uint32_t handle) {
    return kv::guarded([&] {
        auto resource = kv::resources().remove(handle);
        if (!resource)
            return KV_FAIL;
        if (resource->tag() == kv::subscription_tag)
            kv::tear_down_subscription(*resource);
        return KV_SUCCESS;
    });
}

} // extern "C"
