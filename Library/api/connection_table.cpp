#include "api/connection_table.h"

#include <stdexcept>

#include "api/connection_key.h"
#include "communication/hid/hid_connection.h"
#include "communication/serial/serial_connection.h"

namespace kv {

shared_connection make_system_connection(std::uint8_t type, const std::string& address) {
    switch (type) {
    case 2:
        return std::make_shared<communication::serial_connection>(address);
    case 1:
        return std::make_shared<communication::hid_connection_ex>(address);
    default:
        throw std::invalid_argument("invalid 'connection_type'");
    }
}

shared_connection connection_table::get_connection(std::uint8_t type, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto key = make_connection_key(type, address);
    if (const auto it = connections_.find(key); it != connections_.end()) {
        if (!it->second->is_open())
            it->second->open();
        return it->second;
    }
    auto connection = factory_ ? factory_(type, address) : make_system_connection(type, address);
    connection->open();
    connections_.emplace(key, connection);
    return connection;
}

void connection_table::erase_locked(std::uint32_t key) {
    const auto it = connections_.find(key);
    if (it == connections_.end())
        return;
    if (it->second->is_open())
        it->second->close();
    connections_.erase(it);
}

void connection_table::clear() {
    std::map<std::uint32_t, shared_connection> doomed;
    std::lock_guard lock(mutex_);
    doomed.swap(connections_);
}

void connection_table::set_factory(connection_factory factory) {
    std::lock_guard lock(mutex_);
    factory_ = std::move(factory);
}

connection_table& connections() {
    static connection_table table;
    return table;
}

} // namespace kv
