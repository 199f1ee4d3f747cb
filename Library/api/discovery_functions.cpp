#include <cstring>
#include <memory>
#include <vector>

#include "api/c_boundary.h"
#include "api/endpoint_info.h"
#include "api/resource_table.h"
#include "communication/enumerate_ports.h"

namespace {

using endpoint_list = std::vector<communication::types::port_information>;

} // namespace

extern "C" {

KV_API KV_RESULT KV_FindEndPoints(uint32_t* handle, uint8_t type_mask, uint32_t* count) {
    return kv::guarded([&] {
        if (handle == nullptr || count == nullptr)
            return KV_INVALID_ARGUMENT;
        auto list = communication::enumerate_ports(type_mask, &communication::default_reader_filter);
        const auto size = static_cast<uint32_t>(list.size());
        const auto inserted = kv::resources().insert(
            std::make_shared<kv::typed_resource<endpoint_list>>(kv::endpoint_list_tag, std::move(list)));
        if (!inserted)
            return KV_FAIL;
        *handle = *inserted;
        *count = size;
        return KV_SUCCESS;
    });
}

KV_API KV_RESULT KV_GetFoundEndPointInfo(uint32_t handle, uint32_t index, _KV_ENDPOINT_INFO* out) {
    return kv::guarded([&] {
        const auto resource = kv::resources().find(handle);
        if (!resource)
            return KV_FAIL;
        if (resource->tag() != kv::endpoint_list_tag)
            return KV_WRONG_RESOURCE_TYPE;
        const auto& list = *static_cast<const endpoint_list*>(resource->get());
        if (index >= list.size())
            return KV_FAIL;
        if (out == nullptr)
            return KV_INVALID_ARGUMENT;
        *out = kv::endpoint_info_of(list[index]);
        return KV_SUCCESS;
    });
}

} // extern "C"
