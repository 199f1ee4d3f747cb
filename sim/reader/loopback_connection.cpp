#include "reader/loopback_connection.h"

#include <algorithm>
#include <stdexcept>

#include "errors/api_error.h"

namespace kvsim {

using kv::errors::api_error;
using kv::errors::api_exception;

loopback_connection::loopback_connection(simulated_bus& bus, std::string name)
    : bus_(bus), name_(std::move(name)) {}

void loopback_connection::open() {
    std::lock_guard guard(lock_);
    std::lock_guard state(state_mutex_);
    if (unplugged_)
        throw api_exception(api_error::invalid_port_name, "cannot open port '" + name_ + "'");
    if (!open_)
        ++open_count_;
    open_ = true;
}

void loopback_connection::close() {
    std::lock_guard guard(lock_);
    std::lock_guard state(state_mutex_);
    open_ = false;
    incoming_.clear();
}

bool loopback_connection::is_open() const {
    std::lock_guard state(state_mutex_);
    return open_;
}

void loopback_connection::unplug() {
    std::lock_guard state(state_mutex_);
    unplugged_ = true;
    arrived_.notify_all();
}

std::vector<std::vector<std::uint8_t>> loopback_connection::writes() const {
    std::lock_guard state(state_mutex_);
    return writes_;
}

int loopback_connection::open_count() const {
    std::lock_guard state(state_mutex_);
    return open_count_;
}

std::size_t loopback_connection::write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    {
        std::lock_guard state(state_mutex_);
        if (!open_)
            throw api_exception(api_error::connection_closed, "'" + name_ + "' write operation fail");
        if (unplugged_)
            throw api_exception(api_error::port_disconnected,
                                "'" + name_ + "' write operation not completed");
        writes_.emplace_back(bytes, bytes + count);
    }
    auto answer = bus_.feed(bytes, count);
    std::lock_guard state(state_mutex_);
    if (!answer.bytes.empty()) {
        deliver_at_ = clock::now() + std::chrono::milliseconds(answer.delay_ms);
        incoming_.insert(incoming_.end(), answer.bytes.begin(), answer.bytes.end());
        arrived_.notify_all();
    }
    return count;
}

std::size_t loopback_connection::read(void* buffer, std::size_t max, unsigned timeout_ms) {
    std::unique_lock state(state_mutex_);
    if (!open_)
        throw api_exception(api_error::connection_closed, "'" + name_ + "' read operation fail");
    if (max == 0)
        return 0;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (unplugged_)
            throw api_exception(api_error::port_disconnected, "'" + name_ + "' read operation not completed");
        const auto now = clock::now();
        if (!incoming_.empty() && now >= deliver_at_)
            break;
        if (now >= deadline)
            return 0;
        const auto wake = incoming_.empty() ? deadline : std::min(deadline, deliver_at_);
        arrived_.wait_until(state, wake);
    }
    const std::size_t n = std::min(max, incoming_.size());
    std::copy_n(incoming_.begin(), n, static_cast<std::uint8_t*>(buffer));
    incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void loopback_connection::purge(communication::purge_mode which) {
    if (which == communication::purge_mode::input || which == communication::purge_mode::both) {
        std::lock_guard state(state_mutex_);
        incoming_.clear();
    }
}

} // namespace kvsim
