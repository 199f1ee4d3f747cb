#include "api/device_table.h"

#include <thread>

#include "api/connection_key.h"
#include "api/connection_table.h"

namespace kv {

shared_device device_table::find_device(std::uint8_t type, const std::string& address,
                                        std::uint8_t bus_address, bool create) {
    const auto key = make_connection_key(type, address);
    std::lock_guard lock(mutex_);
    const auto [first, last] = devices_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second->address() == bus_address)
            return it->second;
    }
    if (!create)
        return nullptr;
    auto device = std::make_shared<rbus_device>(bus_address);
    devices_.emplace(key, device);
    return device;
}

shared_device device_table::remove_device(std::uint32_t key, std::uint8_t bus_address) {
    auto& connection_mutex = connections().mutex();
    // Lock one, try the other; on failure back off and start with the other one.
    for (bool devices_first = true;; devices_first = !devices_first) {
        std::unique_lock<std::mutex> first(devices_first ? mutex_ : connection_mutex);
        std::unique_lock<std::mutex> second(devices_first ? connection_mutex : mutex_, std::try_to_lock);
        if (second.owns_lock()) {
            first.release();
            second.release();
            break;
        }
        first.unlock();
        std::this_thread::yield();
    }
    std::lock_guard devices_lock(mutex_, std::adopt_lock);
    std::lock_guard connections_lock(connection_mutex, std::adopt_lock);

    shared_device removed;
    const auto [first, last] = devices_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second->address() == bus_address) {
            removed = it->second;
            devices_.erase(it);
            break;
        }
    }
    if (removed && devices_.count(key) == 0)
        connections().erase_locked(key);
    return removed;
}

bool device_table::has_devices(std::uint32_t key) {
    std::lock_guard lock(mutex_);
    return devices_.count(key) != 0;
}

void device_table::clear() {
    std::multimap<std::uint32_t, shared_device> doomed;
    std::lock_guard lock(mutex_);
    doomed.swap(devices_);
}

device_table& devices() {
    static device_table table;
    return table;
}

} // namespace kv
