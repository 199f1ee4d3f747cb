// One rbus_device per endpoint and bus address, created on demand and removed by
// KV_CloseDevice.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "rbus/rbus_device.h"

namespace kv {

using shared_device = std::shared_ptr<rbus_device>;

class device_table {
public:
    // The device of the endpoint and bus address; with `create` a missing one is made
    // (state 1). Null when missing and not created.
    shared_device find_device(std::uint8_t type, const std::string& address, std::uint8_t bus_address,
                              bool create);
    // Removes the device; when it was the last of its key, also closes and drops the
    // connection. Takes both table mutexes without deadlock.
    shared_device remove_device(std::uint32_t key, std::uint8_t bus_address);
    // Whether any device of the key is in the table.
    bool has_devices(std::uint32_t key);
    void clear();

private:
    std::mutex mutex_;
    std::multimap<std::uint32_t, shared_device> devices_;
};

device_table& devices();

} // namespace kv
