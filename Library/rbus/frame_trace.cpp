#include "rbus/frame_trace.h"

#include <algorithm>
#include <array>
#include <vector>

#include "errors/api_error.h"
#include "rbus/crc8.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_command.h"

namespace kv::rbus {
namespace {

struct byte_range {
    std::size_t offset;
    std::size_t length;
};

class secret_ranges {
public:
    void add(std::size_t offset, std::size_t length) {
        if (count_ < ranges_.size())
            ranges_[count_++] = {offset, length};
    }
    const byte_range* begin() const { return ranges_.data(); }
    const byte_range* end() const { return ranges_.data() + count_; }

private:
    std::array<byte_range, 3> ranges_{};
    std::size_t count_ = 0;
};

// Mifare Classic sector trailers hold the sector's keys A (bytes 0-5) and B (bytes 10-15).
bool is_sector_trailer(std::uint8_t block) {
    return block < 128 ? block % 4 == 3 : block % 16 == 15;
}

void add_trailer_keys(secret_ranges& out, std::size_t data_offset) {
    out.add(data_offset, 6);
    out.add(data_offset + 10, 6);
}

// Settings bank 0 block 0 carries the settings PIN word at 5; every profile slot of bank 1
// carries the Crypto-1 key at 2 and the AES key at 8.
void add_settings_block(secret_ranges& out, const std::uint8_t* p, std::size_t n) {
    if (n < 3)
        return;
    const unsigned block = p[1] | (p[2] << 8);
    if (p[0] == 0 && block == 0)
        out.add(3 + 5, 2);
    else if (p[0] == 1)
        out.add(3 + 2, 22);
}

secret_ranges secrets_of(trace::direction way, std::uint8_t command, const std::uint8_t* p, std::size_t n,
                         const std::uint8_t* request, std::size_t request_length) {
    secret_ranges out;
    using enum rbus_command;
    const auto c = static_cast<rbus_command>(command);
    if (way == trace::direction::to_reader) {
        switch (c) {
        case settings_access:
            out.add(1, 2);
            break;
        case write_settings_block:
            add_settings_block(out, p, n);
            break;
        case iso_auth:
            out.add(2, max_payload); // the key, whatever its length
            break;
        case mf_authorize_classic:
            out.add(2, 6);
            break;
        case read_block_direct:
            out.add(2, 22); // the keys of the 23-byte authorisation parameters
            break;
        case write_block_direct:
            out.add(2, 22);
            if (n > 0 && is_sector_trailer(p[0]))
                add_trailer_keys(out, 24);
            break;
        case profiles:
            if (n >= 25)
                out.add(3, 22);
            break;
        case mf_write_block:
            if (n > 0 && is_sector_trailer(p[0]))
                add_trailer_keys(out, 2);
            break;
        case write_block:
            if (n > 0 && is_sector_trailer(p[0]))
                add_trailer_keys(out, 1);
            break;
        default:
            break;
        }
        return out;
    }
    switch (c) {
    case read_settings_block:
        add_settings_block(out, p, n);
        break;
    case mf_read_block:
        if (request_length > 0 && is_sector_trailer(request[0]))
            add_trailer_keys(out, 0);
        break;
    case read_block_direct:
        if (n > 1 && is_sector_trailer(p[1]))
            add_trailer_keys(out, 2);
        break;
    case fingerprint:
        // A template chunk (sub-commands 3 and 4): channel, sub-command, index, then the
        // fingerprint itself.
        if (n > 1 && (p[1] == 3 || p[1] == 4))
            out.add(3, max_payload);
        break;
    default:
        break;
    }
    return out;
}

trace::frame_record record_of(const traced_frame& frame) {
    trace::frame_record r;
    r.way = frame.way;
    r.status = frame.status;
    r.flags = frame.enciphered ? trace::flag_enciphered : 0;
    if (frame.wire_length > 0)
        r.address = static_cast<std::uint8_t>((frame.wire[0] >> 5) & 0x03u);
    r.wire = frame.wire;
    r.wire_length = frame.wire_length;
    r.plain = frame.plain;
    r.plain_length = frame.plain_length;
    return r;
}

} // namespace

void trace_frame(trace::capture_file& capture, std::string_view port, trace::transport via,
                 const traced_frame& frame) noexcept {
    try {
        trace::frame_record r = record_of(frame);
        r.via = via;
        std::vector<std::uint8_t> wire(frame.wire, frame.wire + frame.wire_length);
        std::vector<std::uint8_t> plain(frame.plain, frame.plain + (frame.plain ? frame.plain_length : 0));
        const bool error_reply = !wire.empty() && (wire[0] & 0x80u) != 0;
        if (!capture.keeps_secrets() && wire.size() > 2 && !error_reply) {
            const std::size_t n = wire[1];
            const std::uint8_t* payload = frame.plain != nullptr ? frame.plain : frame.wire + 2;
            const std::size_t have =
                frame.plain != nullptr ? frame.plain_length : std::min(n, wire.size() - 2);
            bool masked = false;
            for (const auto& range : secrets_of(frame.way, wire[0] & 0x1Fu, payload, have,
                                                frame.request_payload, frame.request_payload_length)) {
                const std::size_t stop = std::min(range.offset + range.length, n);
                for (std::size_t i = range.offset; i < stop; ++i) {
                    if (2 + i < wire.size())
                        wire[2 + i] = 0;
                    if (i < plain.size())
                        plain[i] = 0;
                    masked = true;
                }
            }
            if (masked) {
                // The CRCs of the real bytes would narrow a short secret down to a few values.
                r.flags |= trace::flag_masked;
                if (2 + n < wire.size())
                    wire[2 + n] = 0;
                const std::size_t whole = frame_length(static_cast<std::uint8_t>(n));
                if (wire.size() >= whole)
                    wire[whole - 1] = crc8(wire.data(), whole - 1);
            }
        }
        r.wire = wire.data();
        r.plain = plain.empty() ? nullptr : plain.data();
        capture.record(port, r);
    } catch (const std::exception&) {
        // out of memory: the frame is missing from the trace
    }
}

void trace_plain(trace::capture_file& capture, std::string_view port, trace::transport via,
                 trace::direction way, trace::frame_status status, const std::uint8_t* request_frame,
                 std::size_t request_length, const std::uint8_t* bytes, std::size_t length) noexcept {
    traced_frame frame;
    frame.way = way;
    frame.status = status;
    if (request_length > 2) {
        frame.request_payload = request_frame + 2;
        frame.request_payload_length = std::min<std::size_t>(request_frame[1], request_length - 2);
    }
    frame.wire = bytes;
    frame.wire_length = length;
    trace_frame(capture, port, via, frame);
}

trace::transport transport_of(const communication::basic_connection& connection) noexcept {
    return connection.reads_whole_reports() ? trace::transport::hid : trace::transport::serial;
}

void trace_request(trace::capture_file& capture, const communication::basic_connection& connection,
                   const rbus_message& request, const std::vector<std::uint8_t>& frame,
                   bool enciphered) noexcept {
    try {
        traced_frame t;
        t.way = trace::direction::to_reader;
        t.enciphered = enciphered && request.size() > 0;
        t.request_payload = request.data().data();
        t.request_payload_length = request.size();
        t.wire = frame.data();
        t.wire_length = frame.size();
        if (t.enciphered) {
            t.plain = request.data().data();
            t.plain_length = request.size();
        }
        trace_frame(capture, connection.name(), transport_of(connection), t);
    } catch (const std::exception&) {
        // the port's name could not be had: the frame is missing from the trace
    }
}

void trace_reply(trace::capture_file& capture, const communication::basic_connection& connection,
                 const rbus_message& request, const std::uint8_t* bytes, std::size_t length,
                 trace::frame_status status) noexcept {
    try {
        traced_frame t;
        t.way = trace::direction::from_reader;
        t.status = status;
        t.request_payload = request.data().data();
        t.request_payload_length = request.size();
        t.wire = bytes;
        t.wire_length = length;
        trace_frame(capture, connection.name(), transport_of(connection), t);
    } catch (const std::exception&) {
    }
}

rbus_message decode_traced(trace::capture_file& capture, const communication::basic_connection& connection,
                           const rbus_message& request, std::uint8_t* bytes, std::size_t length,
                           device_cipher* cipher) {
    // decode() deciphers in place: the wire bytes are kept first.
    const std::size_t wire_length = length >= 2 ? std::min(length, frame_length(bytes[1])) : length;
    const std::vector<std::uint8_t> wire(bytes, bytes + wire_length);
    const bool enciphered = cipher != nullptr && wire_length >= 2 && bytes[1] > 0 && (bytes[0] & 0x80u) == 0;
    traced_frame t;
    t.way = trace::direction::from_reader;
    t.enciphered = enciphered;
    t.request_payload = request.data().data();
    t.request_payload_length = request.size();
    t.wire = wire.data();
    t.wire_length = wire.size();
    try {
        auto reply = decode(bytes, length, cipher);
        if (enciphered) {
            t.plain = reply.data().data();
            t.plain_length = reply.size();
        }
        trace_frame(capture, connection.name(), transport_of(connection), t);
        return reply;
    } catch (const kv::errors::api_exception& e) {
        using kv::errors::api_error;
        switch (static_cast<api_error>(e.code().value())) {
        case api_error::message_crc_fail:
            t.status = trace::frame_status::bad_frame_crc;
            break;
        case api_error::message_data_crc_fail:
            t.status = trace::frame_status::bad_data_crc;
            if (enciphered) {
                t.plain = bytes + 2; // deciphered, the data CRC does not vouch for it
                t.plain_length = bytes[1];
            }
            break;
        default:
            t.status = trace::frame_status::incomplete;
            break;
        }
        trace_frame(capture, connection.name(), transport_of(connection), t);
        throw;
    }
}

void trace_raw(trace::capture_file& capture, const communication::basic_connection& connection,
               trace::direction way, const std::uint8_t* request, std::size_t request_length,
               const std::uint8_t* bytes, std::size_t length) noexcept {
    auto status = trace::frame_status::accepted;
    if (way == trace::direction::from_reader) {
        if (length < 3 || length < frame_length(bytes[1]))
            status = trace::frame_status::incomplete;
        else if (crc8(bytes, frame_length(bytes[1])) != 0)
            status = trace::frame_status::bad_frame_crc;
        if (length >= 2)
            length = std::min(length, frame_length(bytes[1]));
    }
    try {
        trace_plain(capture, connection.name(), transport_of(connection), way, status, request,
                    request_length, bytes, length);
    } catch (const std::exception&) {
    }
}

} // namespace kv::rbus
