#include "api/resource_table.h"

namespace kv {

std::size_t handle_hash::operator()(std::uint32_t handle) const noexcept {
    std::uint32_t hash = 0x811C9DC5u;
    for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (handle >> shift) & 0xFFu;
        hash *= 16777619u;
    }
    return hash;
}

resource_table::resource_table() : entries_(8) {
    entries_.max_load_factor(1.0f);
}

std::optional<std::uint32_t> resource_table::insert(shared_resource resource) {
    std::lock_guard lock(mutex_);
    // A counter that skips 0 and handles still in use: unique for as long as they live.
    for (std::uint64_t tries = 0; tries <= entries_.size(); ++tries) {
        if (++next_handle_ == 0)
            ++next_handle_;
        if (entries_.try_emplace(next_handle_, resource).second)
            return next_handle_;
    }
    return std::nullopt;
}

shared_resource resource_table::find(std::uint32_t handle) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(handle);
    return it == entries_.end() ? nullptr : it->second;
}

shared_resource resource_table::remove(std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end())
        return nullptr;
    auto resource = std::move(it->second);
    entries_.erase(it);
    return resource;
}

void resource_table::clear() {
    std::unordered_map<std::uint32_t, shared_resource, handle_hash> doomed;
    {
        std::lock_guard lock(mutex_);
        doomed.swap(entries_);
    }
}

resource_table& resources() {
    static resource_table table;
    return table;
}

} // namespace kv
