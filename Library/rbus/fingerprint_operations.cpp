#include "rbus/fingerprint_operations.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "rbus/fingerprint_commands.h"
#include "rbus/timing.h"

namespace kv::rbus {

using kv::errors::api_error;

namespace {

constexpr std::uint8_t channel = 0;
constexpr int empty_reads_allowed = 3;
constexpr std::size_t chunk_count = 16;
constexpr std::size_t chunk_size = 32;
constexpr std::size_t chunk_header = 3; // channel, sub-command, chunk index
constexpr std::size_t template_offset = 8;
// Replies for another sub-command while a chunk is awaited; beyond this the module is
// taken to be stuck.
constexpr int chunk_attempts = 20;
constexpr std::uint16_t module_no_fingerprint = 35;

using response = std::array<std::uint8_t, module_packet_size>;

std::uint16_t field(const response& r, std::size_t offset) noexcept {
    return static_cast<std::uint16_t>(r[offset] | (r[offset + 1] << 8));
}

// A response with a non-zero result field is the module's refusal.
api_error judge(const response& r) noexcept {
    if (field(r, 6) == 0)
        return api_error::success;
    return field(r, 8) == module_no_fingerprint ? api_error::fingerprint_not_found : api_error::fail;
}

bool announces_template(const response& r) noexcept {
    return r[0] == 0xA5 && r[1] == 0x5A;
}

api_error send_packet(rbus_device& device, communication::basic_connection& connection,
                      std::uint16_t command) {
    const auto packet = make_module_packet(command);
    return write_module_packet(device, connection, channel, packet.data(), static_cast<int>(packet.size()));
}

api_error read_chunk(rbus_device& device, communication::basic_connection& connection, std::size_t index,
                     std::uint8_t* into) {
    const bool last = index + 1 == chunk_count;
    const std::uint8_t subcommand = last ? fp_read_last_chunk : fp_read_chunk;
    for (int attempt = 0; attempt < chunk_attempts; ++attempt) {
        std::array<std::uint8_t, 64> reply{};
        int length = 0;
        const auto e =
            read_template_chunk(device, connection, channel, last, static_cast<std::uint8_t>(index),
                                reply.data(), static_cast<int>(reply.size()), &length);
        if (e != api_error::success)
            return e;
        if (length > 1 && reply[1] == subcommand) {
            const auto data = std::clamp<int>(length - static_cast<int>(chunk_header), 0, chunk_size);
            std::memcpy(into, reply.data() + chunk_header, static_cast<std::size_t>(data));
            return api_error::success;
        }
        pause_for(current_timing().fingerprint_poll);
    }
    return api_error::fail;
}

} // namespace

api_error enroll_and_store_ram(rbus_device& device, communication::basic_connection& connection) {
    if (const auto e = send_packet(device, connection, module_enroll_to_ram); e != api_error::success)
        return e;
    const auto limit = current_timing().enrolment_limit;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        response r{};
        int length = 0;
        if (const auto e = read_module_response(device, connection, channel, r.data(),
                                                static_cast<int>(r.size()), &length);
            e != api_error::success)
            return e;
        if (length > 0)
            return judge(r);
        pause_for(current_timing().fingerprint_poll);
    }
    return api_error::fail;
}

api_error read_enrolment(rbus_device& device, communication::basic_connection& connection,
                         std::uint8_t* buffer, int size) {
    std::array<std::uint8_t, chunk_count * chunk_size> full_template{};
    if (const auto e = send_packet(device, connection, module_read_enrolment); e != api_error::success)
        return e;

    // A module that keeps answering without announcing the template is given up on.
    const auto limit = current_timing().template_wait_limit;
    const auto start = std::chrono::steady_clock::now();
    for (int empty_reads = 0;;) {
        response r{};
        int length = 0;
        if (const auto e = read_module_response(device, connection, channel, r.data(),
                                                static_cast<int>(r.size()), &length);
            e != api_error::success)
            return e;
        if (length <= 0) {
            if (++empty_reads > empty_reads_allowed)
                return api_error::fail;
            continue;
        }
        if (announces_template(r))
            break;
        if (const auto e = judge(r); e != api_error::success)
            return e;
        if (std::chrono::steady_clock::now() - start >= limit)
            return api_error::fail;
        pause_for(current_timing().fingerprint_poll);
    }

    for (std::size_t i = 0; i < chunk_count; ++i) {
        if (const auto e = read_chunk(device, connection, i, full_template.data() + i * chunk_size);
            e != api_error::success)
            return e;
    }
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, full_template.data() + template_offset,
                    std::min<std::size_t>(static_cast<std::size_t>(size), template_size));
    return api_error::success;
}

} // namespace kv::rbus
