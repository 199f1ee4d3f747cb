#include "trace/capture_file.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace kv::trace {

namespace detail {
std::atomic<capture_file*> active_capture{nullptr};
}

namespace {

using namespace pcapng;

constexpr std::uint8_t nanoseconds = 9;

void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void pad4(std::string& out) {
    while (out.size() % 4 != 0)
        out.push_back('\0');
}

void put_option(std::string& out, std::uint16_t code, std::string_view value) {
    put_u16(out, code);
    put_u16(out, static_cast<std::uint16_t>(value.size()));
    out.append(value);
    pad4(out);
}

// Wraps a block body: type, total length, body, total length.
std::string block(std::uint32_t type, const std::string& body) {
    std::string out;
    const auto total = static_cast<std::uint32_t>(12 + body.size());
    put_u32(out, type);
    put_u32(out, total);
    out += body;
    put_u32(out, total);
    return out;
}

std::int64_t ns_since_epoch(auto time_point) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time_point.time_since_epoch()).count();
}

std::string_view transport_text(transport via) {
    switch (via) {
    case transport::serial:
        return "serial";
    case transport::hid:
        return "USB HID";
    case transport::face_terminal:
        return "face terminal";
    }
    return "unknown";
}

// Captures replaced by start() or stop(): a thread may still be inside one, so they stay
// allocated, closed, until the process ends.
std::mutex retired_mutex;
std::vector<std::unique_ptr<capture_file>>& retired() {
    static std::vector<std::unique_ptr<capture_file>> captures;
    return captures;
}

void replace_active(std::unique_ptr<capture_file> next) noexcept {
    std::lock_guard lock(retired_mutex);
    capture_file* previous = detail::active_capture.exchange(next.get(), std::memory_order_acq_rel);
    if (next)
        retired().push_back(std::move(next));
    if (previous != nullptr)
        previous->close();
}

} // namespace

capture_file::capture_file(const std::string& path, bool secrets) : secrets_(secrets) {
    output_.open(path);
    wall_origin_ns_ = ns_since_epoch(std::chrono::system_clock::now());
    steady_origin_ns_ = ns_since_epoch(std::chrono::steady_clock::now());

    std::string body;
    put_u32(body, byte_order_magic);
    put_u16(body, 1);
    put_u16(body, 0);
    put_u32(body, 0xFFFFFFFF); // section length not given
    put_u32(body, 0xFFFFFFFF);
    put_option(body, shb_userappl, "kvsdk frame trace");
    put_u32(body, opt_end);
    put(block(section_header_block, body));
}

capture_file::~capture_file() {
    close();
}

void capture_file::close() noexcept {
    std::lock_guard lock(mutex_);
    output_.close();
}

void capture_file::put(const std::string& bytes) noexcept {
    output_.write_all(bytes);
}

std::uint32_t capture_file::interface_for(std::string_view port, transport via) {
    auto key = std::make_pair(std::string(port), via);
    const auto found = interfaces_.find(key);
    if (found != interfaces_.end())
        return found->second;
    const auto id = static_cast<std::uint32_t>(interfaces_.size());
    interfaces_.emplace(std::move(key), id);
    std::string body;
    put_u16(body, link_type);
    put_u16(body, 0);
    put_u32(body, 0); // no snapshot limit
    put_option(body, if_name, port);
    put_option(body, if_description, transport_text(via));
    put_option(body, if_tsresol, std::string_view(reinterpret_cast<const char*>(&nanoseconds), 1));
    put_u32(body, opt_end);
    put(block(interface_description_block, body));
    return id;
}

void capture_file::record(std::string_view port, const frame_record& frame) noexcept {
    try {
        // Monotonic time, placed on the wall clock as it stood when the capture began.
        const std::int64_t ns =
            wall_origin_ns_ + ns_since_epoch(std::chrono::steady_clock::now()) - steady_origin_ns_;
        const std::size_t wire = std::min<std::size_t>(frame.wire_length, 0xFFFF);
        std::string packet;
        packet.reserve(header_size + wire + frame.plain_length);
        packet.push_back(static_cast<char>(header_version));
        packet.push_back(static_cast<char>(frame.way));
        packet.push_back(static_cast<char>(frame.via));
        packet.push_back(static_cast<char>(frame.address));
        packet.push_back(static_cast<char>(frame.flags));
        packet.push_back(static_cast<char>(frame.status));
        put_u16(packet, static_cast<std::uint16_t>(wire));
        packet.append(reinterpret_cast<const char*>(frame.wire), wire);
        if (frame.plain != nullptr)
            packet.append(reinterpret_cast<const char*>(frame.plain), frame.plain_length);

        std::lock_guard lock(mutex_);
        if (!output_.is_open())
            return;
        const std::uint32_t id = interface_for(port, frame.via);
        std::string body;
        body.reserve(20 + packet.size() + 4);
        put_u32(body, id);
        const auto stamp = static_cast<std::uint64_t>(ns);
        put_u32(body, static_cast<std::uint32_t>(stamp >> 32));
        put_u32(body, static_cast<std::uint32_t>(stamp & 0xFFFFFFFFu));
        put_u32(body, static_cast<std::uint32_t>(packet.size()));
        put_u32(body, static_cast<std::uint32_t>(packet.size()));
        body += packet;
        pad4(body);
        put_u32(body, opt_end);
        put(block(enhanced_packet_block, body));
    } catch (const std::exception&) {
        // out of memory: the frame is lost from the trace, the exchange goes on
    }
}

void start(const std::string& path, bool secrets) {
    replace_active(std::make_unique<capture_file>(path, secrets));
}

void stop() noexcept {
    replace_active(nullptr);
}

capture_file* swap_active(capture_file* capture) noexcept {
    return detail::active_capture.exchange(capture, std::memory_order_acq_rel);
}

} // namespace kv::trace
