// Frames into a capture: the request a frame belongs to tells which of its bytes are secrets,
// and those are masked unless the capture keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "communication/abstract_io_interface.h"
#include "rbus/device_cipher.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_message.h"
#include "trace/capture_file.h"

namespace kv::rbus {

// One frame seen on a connection, in the context of the request it answers (for a request,
// its own command and payload).
struct traced_frame {
    trace::direction way = trace::direction::to_reader;
    trace::frame_status status = trace::frame_status::accepted;
    bool enciphered = false;
    const std::uint8_t* request_payload = nullptr; // plain
    std::size_t request_payload_length = 0;
    const std::uint8_t* wire = nullptr;
    std::size_t wire_length = 0;
    const std::uint8_t* plain = nullptr; // deciphered payload of an enciphered frame
    std::size_t plain_length = 0;
};

void trace_frame(trace::capture_file& capture, std::string_view port, trace::transport via,
                 const traced_frame& frame) noexcept;

// A frame of a link without cipher: a request (`request_frame` is then `bytes`) or what came
// back for `request_frame`.
void trace_plain(trace::capture_file& capture, std::string_view port, trace::transport via,
                 trace::direction way, trace::frame_status status, const std::uint8_t* request_frame,
                 std::size_t request_length, const std::uint8_t* bytes, std::size_t length) noexcept;

// The exchange's hooks. Each is called only while a capture is active.
trace::transport transport_of(const communication::basic_connection& connection) noexcept;
void trace_request(trace::capture_file& capture, const communication::basic_connection& connection,
                   const rbus_message& request, const std::vector<std::uint8_t>& frame,
                   bool enciphered) noexcept;
void trace_reply(trace::capture_file& capture, const communication::basic_connection& connection,
                 const rbus_message& request, const std::uint8_t* bytes, std::size_t length,
                 trace::frame_status status) noexcept;
// Decodes as decode() does and records the frame with the receiver's verdict.
rbus_message decode_traced(trace::capture_file& capture, const communication::basic_connection& connection,
                           const rbus_message& request, std::uint8_t* bytes, std::size_t length,
                           device_cipher* cipher);
// Raw bytes of an exchange that bypasses the codec, judged by the frame rules.
void trace_raw(trace::capture_file& capture, const communication::basic_connection& connection,
               trace::direction way, const std::uint8_t* request, std::size_t request_length,
               const std::uint8_t* bytes, std::size_t length) noexcept;

// decode() with the frame recorded while tracing is on.
inline rbus_message decode_reply(const communication::basic_connection& connection,
                                 const rbus_message& request, std::uint8_t* bytes, std::size_t length,
                                 device_cipher* cipher) {
    if (auto* capture = trace::active()) [[unlikely]]
        return decode_traced(*capture, connection, request, bytes, length, cipher);
    return decode(bytes, length, cipher);
}

} // namespace kv::rbus
