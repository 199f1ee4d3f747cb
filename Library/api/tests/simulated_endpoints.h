// Puts simulated reader lines behind endpoint addresses for the library's tables, so the
// C functions run end to end against the simulator in this process.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvsdk.h"
#include "reader/loopback_connection.h"
#include "reader/simulated_bus.h"

namespace kv::testing {

class simulated_endpoints {
public:
    simulated_endpoints();
    ~simulated_endpoints();
    simulated_endpoints(const simulated_endpoints&) = delete;
    simulated_endpoints& operator=(const simulated_endpoints&) = delete;

    // The line behind `address` (made on first use); its connection is opened by the library.
    kvsim::simulated_bus& line(const std::string& address);
    // Every connection the library made for `address`, oldest first.
    std::vector<std::shared_ptr<kvsim::loopback_connection>> connections(const std::string& address);
    // Total number of frames the library wrote to `address`.
    std::size_t writes(const std::string& address);

    // An endpoint record whose address string lives as long as this object.
    _KV_ENDPOINT endpoint(const std::string& address, std::uint8_t type = ET_SERIAL);

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<kvsim::simulated_bus>> lines_;
    std::map<std::string, std::vector<std::shared_ptr<kvsim::loopback_connection>>> made_;
    std::vector<std::unique_ptr<std::string>> addresses_;
};

} // namespace kv::testing
