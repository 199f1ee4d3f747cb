#include "api/c_boundary.h"
#include "api/resource_table.h"
#include "api/subscription_teardown.h"

namespace {
constexpr std::uint32_t library_version = 0x00010003;
}

extern "C" {

KV_API KV_RESULT KV_InitializeLib(void) {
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
