// Process-wide table from handle to resource. Lookups hand out a shared reference, so
// a resource closed on one thread stays alive until the calls using it return.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "api/resource.h"

namespace kv {

// 32-bit FNV-1a over the handle's bytes, least significant first.
struct handle_hash {
    std::size_t operator()(std::uint32_t handle) const noexcept;
};

class resource_table {
public:
    resource_table();

    // Inserts and returns the new handle (never 0, unique among live resources).
    std::optional<std::uint32_t> insert(shared_resource resource);
    shared_resource find(std::uint32_t handle) const;
    // Removes and returns the entry, or null when the handle is unknown.
    shared_resource remove(std::uint32_t handle);
    void clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, shared_resource, handle_hash> entries_;
    std::uint32_t next_handle_ = 0;
};

resource_table& resources();

} // namespace kv
