// One shared connection per endpoint, kept while readers of that endpoint exist.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "communication/abstract_io_interface.h"

namespace kv {

using shared_connection = std::shared_ptr<communication::basic_connection>;
// Makes the (closed) connection object for an endpoint type and address.
using connection_factory = std::function<shared_connection(std::uint8_t type, const std::string& address)>;

class connection_table {
public:
    // Looks the endpoint up, creating and opening its connection when missing and
    // reopening it when closed. Opening failures propagate and leave no entry.
    shared_connection get_connection(std::uint8_t type, const std::string& address);

    std::mutex& mutex() noexcept { return mutex_; }
    // Closes and drops the connection of `key`; the caller holds mutex().
    void erase_locked(std::uint32_t key);
    void clear();

    // Tests put simulated lines behind chosen addresses.
    void set_factory(connection_factory factory);

private:
    std::mutex mutex_;
    std::map<std::uint32_t, shared_connection> connections_;
    connection_factory factory_;
};

connection_table& connections();

// Serial connections for type 2, HID connections for type 1; std::invalid_argument otherwise.
shared_connection make_system_connection(std::uint8_t type, const std::string& address);

} // namespace kv
