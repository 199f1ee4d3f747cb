#include <future>
#include <utility>
#include <vector>

#include "api/c_boundary.h"
#include "api/connection_key.h"
#include "api/connection_table.h"
#include "api/endpoint_info.h"
#include "api/resource_table.h"
#include "communication/enumerate_ports.h"
#include "rbus/device_operations.h"

namespace {

using found_device = std::pair<_KV_ENDPOINT_INFO, _KV_DEVICE_INFO_EXT>;
using device_list = std::vector<found_device>;
static_assert(sizeof(found_device) == 206);

constexpr int probe_attempts = 2;

// Asks every bus address of one endpoint for its identity. An endpoint whose port cannot
// be opened has no readers to report.
device_list probe_endpoint(const communication::types::port_information& port) {
    device_list found;
    kv::shared_connection connection;
    try {
        connection = kv::connections().get_connection(port.type, port.address);
    } catch (...) {
        return found;
    }
    for (std::uint8_t address = 0; address <= kv::bus_address_limit(port.type); ++address) {
        kv::rbus_device probe(address);
        for (int attempt = 0; attempt < probe_attempts; ++attempt) {
            _KV_DEVICE_INFO_EXT info;
            try {
                if (kv::rbus::get_info_ext(probe, *connection, &info) != kv::errors::api_error::success)
                    continue;
            } catch (...) {
                continue;
            }
            found.emplace_back(kv::endpoint_info_of(port), info);
            break;
        }
    }
    std::lock_guard lock(*connection);
    connection->close();
    return found;
}

} // namespace

extern "C" {

KV_API KV_RESULT KV_FindDevices(uint32_t* handle, uint8_t type_mask, uint32_t* count) {
    return kv::guarded([&] {
        if (handle == nullptr || count == nullptr)
            return KV_INVALID_ARGUMENT;
        const auto ports = communication::enumerate_ports(type_mask, &communication::default_reader_filter);
        // Lines are probed side by side; the addresses of one line one after another.
        std::vector<std::future<device_list>> probes;
        probes.reserve(ports.size());
        for (const auto& port : ports)
            probes.push_back(std::async(std::launch::async, probe_endpoint, std::cref(port)));
        device_list all;
        for (auto& probe : probes) {
            auto found = probe.get();
            all.insert(all.end(), found.begin(), found.end());
        }
        const auto size = static_cast<uint32_t>(all.size());
        const auto inserted = kv::resources().insert(
            std::make_shared<kv::typed_resource<device_list>>(kv::device_list_tag, std::move(all)));
        if (!inserted)
            return KV_FAIL;
        *handle = *inserted;
        *count = size;
        return KV_SUCCESS;
    });
}

KV_API KV_RESULT KV_GetFoundDeviceInfo(uint32_t handle, uint32_t index, _KV_ENDPOINT_INFO* endpoint,
                                       _KV_DEVICE_INFO_EXT* device) {
    return kv::guarded([&] {
        const auto resource = kv::resources().find(handle);
        if (!resource)
            return KV_FAIL;
        if (resource->tag() != kv::device_list_tag)
            return KV_WRONG_RESOURCE_TYPE;
        const auto& list = *static_cast<const device_list*>(resource->get());
        if (index >= list.size())
            return KV_FAIL;
        if (endpoint == nullptr || device == nullptr)
            return KV_INVALID_ARGUMENT;
        *endpoint = list[index].first;
        *device = list[index].second;
        return KV_SUCCESS;
    });
}

} // extern "C"
