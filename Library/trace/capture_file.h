// A pcapng capture of reader bus frames: one interface per connection, one packet per frame,
// each packet a small fixed header of ours followed by the frame as on the wire and, for an
// enciphered frame, its plain payload.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "trace/capture_output.h"

namespace kv::trace {

// The pcapng blocks and options this capture writes, for its writer and its readers.
namespace pcapng {
constexpr std::uint32_t section_header_block = 0x0A0D0D0A;
constexpr std::uint32_t interface_description_block = 1;
constexpr std::uint32_t enhanced_packet_block = 6;
constexpr std::uint32_t byte_order_magic = 0x1A2B3C4D;
constexpr std::uint16_t opt_end = 0;
constexpr std::uint16_t shb_userappl = 4;
constexpr std::uint16_t if_name = 2;
constexpr std::uint16_t if_description = 3;
constexpr std::uint16_t if_tsresol = 9;
} // namespace pcapng

// LINKTYPE_USER0: the dissector registers for it.
constexpr std::uint16_t link_type = 147;
// Packet header: version, direction, transport, address, flags, status, wire length (16-bit LE).
constexpr std::size_t header_size = 8;
constexpr std::uint8_t header_version = 1;

enum class direction : std::uint8_t { to_reader = 0, from_reader = 1 };
enum class transport : std::uint8_t { serial = 1, hid = 2, face_terminal = 3 };

// What the receiver made of a frame. Only accepted frames carry a plain payload.
enum class frame_status : std::uint8_t {
    accepted = 0,
    bad_frame_crc = 1,
    bad_data_crc = 2,
    incomplete = 3,  // fewer bytes than the length byte announces
    wrong_reply = 4, // a whole frame, but not the reply to the request
};

enum frame_flags : std::uint8_t {
    flag_enciphered = 0x01,
    flag_masked = 0x02, // secret bytes replaced by zeros, data CRC zeroed, frame CRC recomputed
};

constexpr std::uint8_t unknown_address = 0xFF;

struct frame_record {
    direction way = direction::to_reader;
    transport via = transport::serial;
    std::uint8_t address = unknown_address;
    std::uint8_t flags = 0;
    frame_status status = frame_status::accepted;
    const std::uint8_t* wire = nullptr;
    std::size_t wire_length = 0;
    const std::uint8_t* plain = nullptr; // deciphered payload, for enciphered frames only
    std::size_t plain_length = 0;
};

class capture_file {
public:
    // Makes `path` a new capture readable by its owner only (see capture_output::open).
    // Throws std::system_error.
    capture_file(const std::string& path, bool secrets);
    ~capture_file();
    capture_file(const capture_file&) = delete;
    capture_file& operator=(const capture_file&) = delete;

    // Whether secrets go into the capture as they are.
    bool keeps_secrets() const noexcept { return secrets_; }

    // Appends one packet on the interface named `port` for that transport, written out at
    // once. Safe from any thread; a failing write is dropped, never thrown.
    void record(std::string_view port, const frame_record& frame) noexcept;

    // Later records are dropped.
    void close() noexcept;

private:
    std::uint32_t interface_for(std::string_view port, transport via);
    void put(const std::string& block) noexcept;

    std::mutex mutex_;
    capture_output output_;
    bool secrets_;
    std::map<std::pair<std::string, transport>, std::uint32_t> interfaces_;
    std::int64_t wall_origin_ns_ = 0;
    std::int64_t steady_origin_ns_ = 0;
};

namespace detail {
extern std::atomic<capture_file*> active_capture;
}

// The process-wide capture, null while tracing is off: the hooks test this and nothing else.
inline capture_file* active() noexcept {
    return detail::active_capture.load(std::memory_order_acquire);
}

// Starts a new process-wide capture on `path` (throws std::system_error when it cannot be
// created), closing the one before.
void start(const std::string& path, bool secrets);
// Closes the process-wide capture; frames are no longer recorded.
void stop() noexcept;

// Makes `capture` (kept alive by the caller, may be null) the process-wide capture without
// closing the one before, which is returned; for measurements that switch tracing on and off
// between single exchanges.
capture_file* swap_active(capture_file* capture) noexcept;

} // namespace kv::trace
