// The connection interface the protocol core talks to. Serial and HID connections
// implement it; tests and simulators may add their own.
#pragma once

#include "errors/api_error.h"

#include <cstddef>
#include <cstdint>
#include <string>

class abstract_basic_lockable {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual ~abstract_basic_lockable() = default;
};

class abstract_lockable : public virtual abstract_basic_lockable {
public:
    virtual bool try_lock() = 0;
};

namespace communication {

enum class purge_mode : int { input = 0, output = 1, both = 2 };

class abstract_io_interface : public virtual abstract_lockable {
public:
    // Returns the number of bytes written; throws kv::errors::api_exception on failure.
    virtual std::size_t write(const void* buffer, std::size_t count) = 0;
    // Returns 0..max bytes; throws api_exception (operation_timed_out when the caller's
    // time-out passes with the read still pending).
    virtual std::size_t read(void* buffer, std::size_t max, unsigned timeout_ms) = 0;
    // Waits up to timeout_ms for input and hands over at once what is there, up to max, without
    // waiting for more; 0 only when the connection's own read time-out passed first. Throws as
    // read() does. Connections whose read() already returns that way keep this default.
    virtual std::size_t read_available(void* buffer, std::size_t max, unsigned timeout_ms) {
        return read(buffer, max, timeout_ms);
    }
    // read_available() for an exchange that reads until its own deadline: a time-out gives what
    // arrived, which is 0 bytes, instead of operation_timed_out. Other failures are thrown.
    std::size_t read_arrived(void* buffer, std::size_t max, unsigned timeout_ms) {
        try {
            return read_available(buffer, max, timeout_ms);
        } catch (const kv::errors::api_exception& e) {
            if (e.code() != kv::errors::api_error::operation_timed_out)
                throw;
        }
        return 0;
    }
    // Discards what is pending in the named direction; a value outside the names does nothing.
    virtual void purge(purge_mode /*which*/) {}
    virtual void flush(int /*unused*/) {}
    // True when every read hands over one whole input report (HID): such a read must be
    // offered the whole free buffer, while a byte stream may be read just as far as needed.
    virtual bool reads_whole_reports() const { return false; }
};

class basic_connection : public abstract_io_interface {
public:
    virtual std::uint8_t kind() const = 0;
    virtual std::string name() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
};

} // namespace communication
