#include "simulated_endpoints.h"

#include <stdexcept>

#include "api/connection_table.h"
#include "api/device_table.h"
#include "errors/api_error.h"

namespace kv::testing {

simulated_endpoints::simulated_endpoints() {
    kv::connections().set_factory([this](std::uint8_t, const std::string& address) -> shared_connection {
        std::lock_guard lock(mutex_);
        const auto it = lines_.find(address);
        if (it == lines_.end())
            throw kv::errors::api_exception(kv::errors::api_error::invalid_port_name,
                                            "cannot open port '" + address + "'");
        auto connection = std::make_shared<kvsim::loopback_connection>(*it->second, address);
        made_[address].push_back(connection);
        return connection;
    });
}

simulated_endpoints::~simulated_endpoints() {
    devices().clear();
    kv::connections().clear();
    kv::connections().set_factory(nullptr);
}

kvsim::simulated_bus& simulated_endpoints::line(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto& slot = lines_[address];
    if (!slot)
        slot = std::make_unique<kvsim::simulated_bus>();
    return *slot;
}

std::vector<std::shared_ptr<kvsim::loopback_connection>>
simulated_endpoints::connections(const std::string& address) {
    std::lock_guard lock(mutex_);
    return made_[address];
}

std::size_t simulated_endpoints::writes(const std::string& address) {
    std::size_t total = 0;
    for (const auto& c : connections(address))
        total += c->writes().size();
    return total;
}

_KV_ENDPOINT simulated_endpoints::endpoint(const std::string& address, std::uint8_t type) {
    std::lock_guard lock(mutex_);
    addresses_.push_back(std::make_unique<std::string>(address));
    return _KV_ENDPOINT{type, addresses_.back()->c_str()};
}

} // namespace kv::testing
