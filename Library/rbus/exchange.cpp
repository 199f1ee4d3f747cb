#include "rbus/exchange.h"

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "errors/api_error.h"
#include "rbus/frame_trace.h"
#include "rbus/rbus_codec.h"

namespace kv::rbus {

using kv::errors::api_error;
using kv::errors::api_exception;
using clock = std::chrono::steady_clock;

namespace {

using receive_buffer = std::array<std::uint8_t, max_frame>;

unsigned elapsed_ms(clock::time_point start) {
    return static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
}

bool is_connection_lost(const api_exception& e) {
    const auto value = static_cast<api_error>(e.code().value());
    return value == api_error::port_disconnected || value == api_error::port_busy ||
           value == api_error::operation_fail;
}

// Locks and opens the connection, drops stale input and sends the bytes.
void send(communication::basic_connection& connection, const std::uint8_t* bytes, std::size_t length) {
    if (!connection.is_open())
        connection.open();
    connection.purge(communication::purge_mode::both);
    std::size_t written = connection.write(bytes, length);
    while (written < length) {
        written += connection.write(bytes + written, length - written);
        connection.flush(0);
    }
}

template <typename Body> auto guarded(communication::basic_connection& connection, Body&& body) {
    std::lock_guard lock(connection);
    try {
        return body();
    } catch (const api_exception& e) {
        if (is_connection_lost(e) && connection.is_open())
            connection.close();
        throw;
    }
}

} // namespace

rbus_message exchange(communication::basic_connection& connection, device_cipher* cipher,
                      const rbus_message& request, unsigned timeout_ms) {
    return guarded(connection, [&] {
        const auto frame = encode(request, cipher);
        receive_buffer buffer;
        std::size_t buffered = 0;
        send(connection, frame.data(), frame.size());
        if (auto* capture = trace::active()) [[unlikely]]
            trace_request(*capture, connection, request, frame, cipher != nullptr);

        // Each read takes whatever has arrived, and the exchange ends with the first complete
        // frame of the request's command, not when the line falls silent. What was read beyond
        // it belongs to no later request: the next one purges the line before it goes out.
        const bool whole_reports = connection.reads_whole_reports();
        const auto start = clock::now();
        for (unsigned elapsed = 0; elapsed < timeout_ms; elapsed = elapsed_ms(start)) {
            // A read whose own time-out passes is not a failure of the exchange: the loop decides.
            buffered += connection.read_arrived(buffer.data() + buffered, buffer.size() - buffered,
                                                timeout_ms - elapsed);
            while (buffered >= 2 && buffered >= frame_length(buffer[1])) {
                const std::size_t length = frame_length(buffer[1]);
                if ((buffer[0] & 0x1Fu) == request.command())
                    return decode_reply(connection, request, buffer.data(), length, cipher);
                if (auto* capture = trace::active()) [[unlikely]]
                    trace_reply(*capture, connection, request, buffer.data(), length,
                                trace::frame_status::wrong_reply);
                // In a stream the reply may follow the skipped frame at once; in a report only
                // padding does.
                const std::size_t skipped = whole_reports ? buffered : length;
                std::memmove(buffer.data(), buffer.data() + skipped, buffered - skipped);
                buffered -= skipped;
            }
        }
        if (buffered == 0)
            throw api_exception(api_error::device_no_respond);
        return decode_reply(connection, request, buffer.data(), buffered, cipher);
    });
}

std::size_t raw_exchange(communication::basic_connection& connection, const std::uint8_t* request,
                         std::size_t length, std::uint8_t* out, std::size_t capacity, unsigned timeout_ms) {
    return guarded(connection, [&] {
        receive_buffer buffer;
        std::size_t buffered = 0;
        send(connection, request, length);
        auto* capture = trace::active();
        if (capture != nullptr) [[unlikely]]
            trace_raw(*capture, connection, trace::direction::to_reader, request, length, request, length);
        const auto start = clock::now();
        for (unsigned elapsed = 0; elapsed < timeout_ms; elapsed = elapsed_ms(start)) {
            if (buffered == buffer.size())
                break;
            buffered += connection.read_arrived(buffer.data() + buffered, buffer.size() - buffered,
                                                timeout_ms - elapsed);
        }
        if (capture != nullptr && buffered > 0) [[unlikely]]
            trace_raw(*capture, connection, trace::direction::from_reader, request, length, buffer.data(),
                      buffered);
        if (buffered == 0)
            throw api_exception(api_error::device_no_respond);
        if (out != nullptr && capacity != 0) {
            std::memset(out, 0, capacity);
            std::memcpy(out, buffer.data(), std::min(capacity, buffered));
        }
        return buffered;
    });
}

} // namespace kv::rbus
