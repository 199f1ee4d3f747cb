// Replies of a scripted peer, as a byte stream or as whole input reports, with and without a
// keyed cipher, through the exchange, the frame decoder and the device operations that copy
// reply data into the caller's buffers.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fuzzer/FuzzedDataProvider.h>

#include "errors/api_error.h"
#include "rbus/card_operations.h"
#include "rbus/device_operations.h"
#include "rbus/exchange.h"
#include "rbus/fingerprint_operations.h"
#include "rbus/key_exchange.h"
#include "rbus/mifare_operations.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_command.h"
#include "rbus/settings_operations.h"
#include "rbus/timing.h"
#include "scripted_peer.h"

namespace {

using kv::errors::api_error;
using kv::errors::api_exception;
using kv::fuzz::scripted_peer;
namespace rbus = kv::rbus;

// Short enough to be waited out on every run, for the callers that take a time-out.
constexpr unsigned patient_timeout_ms = 1;
constexpr std::size_t max_operations = 8;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds)
        fail(what);
}

// The same numbers every run, so that a finding replays.
class fixed_random final : public rbus::random_source {
public:
    explicit fixed_random(std::uint32_t seed) : next_(seed) {}
    std::uint32_t uniform(std::uint32_t low, std::uint32_t high) override {
        next_ = next_ * 1664525u + 1013904223u;
        return low + next_ % (high - low + 1u);
    }

private:
    std::uint32_t next_;
};

// A caller's buffer of exactly `size` bytes, so that the sanitizer sees any byte past it; for
// a size that names no buffer, one guard byte that must stay as it was.
class caller_buffer {
public:
    static constexpr std::uint8_t guard = 0xA5;

    caller_buffer(FuzzedDataProvider& in, int low, int high)
        : size_(in.ConsumeIntegralInRange(low, high)), null_(in.ConsumeBool()) {
        const std::size_t bytes = size_ > 0 ? static_cast<std::size_t>(size_) : 1;
        bytes_ = std::make_unique<std::uint8_t[]>(bytes);
        std::memset(bytes_.get(), guard, bytes);
    }

    std::int32_t size() const { return size_; }
    std::uint8_t* data() const { return null_ ? nullptr : bytes_.get(); }
    std::uint8_t* bytes() const { return bytes_.get(); }
    void check_guard() const {
        if (size_ <= 0)
            require(bytes_[0] == guard, "a buffer of no size was written");
    }

private:
    std::int32_t size_;
    bool null_;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

struct session {
    FuzzedDataProvider& in;
    scripted_peer& peer;
    kv::rbus_device& device;
    bool patient;
};

bool is_decoding_error(api_error e) {
    return e == api_error::message_length_error || e == api_error::message_crc_fail ||
           e == api_error::message_data_crc_fail;
}

void direct_exchange(session& s) {
    rbus::rbus_message request(s.device.address(), s.in.ConsumeIntegralInRange<std::uint8_t>(0, 31));
    const auto payload = s.in.ConsumeBytes<std::uint8_t>(s.in.ConsumeIntegralInRange(0, 16));
    request.put_bytes(payload.data(), payload.size());
    const bool enciphered = rbus::traits_of(static_cast<rbus::rbus_command>(request.command())).enciphered;
    auto* cipher = enciphered ? &s.device.cipher() : nullptr;
    s.peer.set_patient(s.patient);
    try {
        const auto reply = rbus::exchange(s.peer, cipher, request, s.patient ? patient_timeout_ms : 1500);
        require(reply.command() == request.command(), "a reply of another command was taken");
        require(reply.size() <= rbus::max_payload, "a reply longer than a frame");
        if (const auto& expected = s.peer.expected_reply(); expected && !s.patient)
            require(reply.header() == expected->header() && reply.data() == expected->data(),
                    "a well-formed reply decoded to something else");
    } catch (const api_exception& e) {
        // A waited-out time-out may cut a sound reply; without one, a sound reply must pass.
        if (s.peer.expected_reply() && !s.patient &&
            is_decoding_error(static_cast<api_error>(e.code().value())))
            fail("a well-formed reply was refused");
        throw;
    }
}

void raw_exchange(session& s) {
    const auto request = s.in.ConsumeBytes<std::uint8_t>(s.in.ConsumeIntegralInRange(1, 8));
    const auto capacity = s.in.ConsumeIntegralInRange<std::size_t>(0, 300);
    // Exactly the capacity, filled with what a careless copy would leave behind.
    auto out = std::make_unique<std::uint8_t[]>(capacity);
    std::memset(out.get(), caller_buffer::guard, capacity);
    s.peer.set_patient(s.patient);
    const std::size_t received =
        rbus::raw_exchange(s.peer, request.data(), request.size(), capacity == 0 ? nullptr : out.get(),
                           capacity, s.patient ? patient_timeout_ms : 500);
    require(received > 0 && received <= rbus::max_frame, "raw exchange count out of range");
    for (std::size_t i = std::min(capacity, received); i < capacity; ++i)
        require(out[i] == 0, "raw exchange left stale bytes past the answer");
}

void decode_frame(session& s) {
    auto bytes = s.in.ConsumeBytes<std::uint8_t>(s.in.ConsumeIntegralInRange(0, 270));
    const bool enciphered = s.in.ConsumeBool();
    const auto reply = rbus::decode(bytes.data(), bytes.size(), enciphered ? &s.device.cipher() : nullptr);
    require(reply.size() == bytes[1] && rbus::frame_length(bytes[1]) <= bytes.size(), "decoded length");
}

void key_exchange(session& s) {
    fixed_random random(s.in.ConsumeIntegral<std::uint32_t>());
    rbus::exchange_keys(s.peer, s.device.address(), random);
}

void get_info(session& s) {
    _KV_DEVICE_INFO info;
    rbus::get_info(s.device, s.peer, s.in.ConsumeBool() ? &info : nullptr);
}

void get_info_ext(session& s) {
    _KV_DEVICE_INFO_EXT info;
    rbus::get_info_ext(s.device, s.peer, s.in.ConsumeBool() ? &info : nullptr);
}

void get_status(session& s) {
    std::uint8_t type = 0;
    std::uint8_t pins = 0;
    auto card = std::make_unique<_KV_CARD_INFO>();
    auto memory = std::make_unique<_KV_CARD_MEMORY>();
    const bool all = s.in.ConsumeBool();
    rbus::get_status(s.device, s.peer, all ? &type : nullptr, all ? &pins : nullptr,
                     all ? card.get() : nullptr, all ? memory.get() : nullptr);
    require(type == 0 || type == 1 || type == 9 || type == 10 || type == 26, "status type");
}

void read_settings_block(session& s) {
    caller_buffer buffer(s.in, -2, 40);
    const auto bank = s.in.ConsumeIntegral<std::uint8_t>();
    const auto block = s.in.ConsumeIntegral<std::uint16_t>();
    rbus::read_settings_block(s.device, s.peer, bank, block, buffer.data(), buffer.size());
    buffer.check_guard();
}

void get_card(session& s) {
    caller_buffer buffer(s.in, -2, 300);
    std::uint8_t status = 0;
    std::int32_t length = -1;
    rbus::get_card(s.device, s.peer, &status, buffer.data(), buffer.size(), &length);
    require(length >= 0 && static_cast<std::size_t>(length) <= rbus::max_frame, "card poll length");
    buffer.check_guard();
}

void iso_ras(session& s) {
    caller_buffer uid(s.in, -2, 16);
    std::uint16_t sak = 0;
    std::uint16_t atqa = 0;
    rbus::iso_ras(s.device, s.peer, &sak, &atqa, uid.data(), uid.size());
    uid.check_guard();
}

// RATS and the ISO exchange report how much they copied: never more than the buffer holds.
void check_delivered(const caller_buffer& buffer, std::int32_t length, api_error result) {
    buffer.check_guard();
    if (result == api_error::success && buffer.size() >= 0)
        require(length >= 0 && length <= buffer.size() && length <= 255, "delivered length");
}

void iso_rats(session& s) {
    caller_buffer buffer(s.in, -2, 300);
    std::int32_t length = -1;
    const auto result = rbus::iso_rats(s.device, s.peer, buffer.data(), buffer.size(), &length);
    check_delivered(buffer, length, result);
}

void iso_exchange(session& s) {
    const auto command = s.in.ConsumeBytes<std::uint8_t>(s.in.ConsumeIntegralInRange(1, 8));
    caller_buffer buffer(s.in, -2, 300);
    std::int32_t length = -1;
    const auto result =
        rbus::iso_exchange(s.device, s.peer, command.data(), static_cast<std::int32_t>(command.size()),
                           buffer.data(), buffer.size(), &length);
    check_delivered(buffer, length, result);
}

void mf_read_block(session& s) {
    caller_buffer buffer(s.in, -2, 20);
    const auto block = s.in.ConsumeIntegral<std::uint8_t>();
    rbus::mf_read_block(s.device, s.peer, block, s.in.ConsumeIntegral<std::uint8_t>(), buffer.data(),
                        buffer.size());
    buffer.check_guard();
}

void read_block_direct(session& s) {
    auto memory = std::make_unique<_KV_CARD_MEMORY>();
    memory->profile_block = s.in.ConsumeIntegral<std::uint8_t>();
    auto params = std::make_unique<_KV_CARD_AUTH_PARAMS>();
    rbus::read_block_direct(s.device, s.peer, memory.get(), params.get());
}

void read_enrolment(session& s) {
    caller_buffer buffer(s.in, -2, 600);
    rbus::read_enrolment(s.device, s.peer, buffer.data(), buffer.size());
    buffer.check_guard();
}

using operation = void (*)(session&);
constexpr std::array<operation, 15> operations = {
    direct_exchange, raw_exchange, decode_frame,        key_exchange,      get_info,
    get_info_ext,    get_status,   read_settings_block, get_card,          iso_ras,
    iso_rats,        iso_exchange, mf_read_block,       read_block_direct, read_enrolment,
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The fingerprint polls wait between reads; nothing here needs the wait.
    auto timing = kv::current_timing();
    timing.fingerprint_poll = std::chrono::milliseconds(0);
    kv::set_timing(timing);
    return 0;
}

// Input: options (mode, cipher key, bus address), then operations and their arguments taken
// from the end, the peer's script from the front.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto mode = in.ConsumeIntegral<std::uint8_t>();
    const auto key = in.ConsumeIntegral<std::uint8_t>();
    kv::fuzz::peer_options options;
    options.whole_reports = (mode & 1u) != 0;
    options.framed = (mode & 2u) != 0;
    const bool keyed = (mode & 4u) != 0;
    // Rare: every operation that waits costs the run a millisecond.
    const bool patient = (mode & 0x48u) == 0x48u;
    kv::rbus_device device(static_cast<std::uint8_t>((mode >> 4) & 3u));
    if (keyed) {
        device.cipher() = rbus::device_cipher::from_key(key);
        options.cipher = device.cipher();
    }
    scripted_peer peer(in, options);
    session s{in, peer, device, patient};
    for (std::size_t n = 0; n < max_operations && in.remaining_bytes() > 0; ++n) {
        peer.set_patient(false);
        try {
            operations[in.ConsumeIntegralInRange<std::size_t>(0, operations.size() - 1)](s);
        } catch (const api_exception&) {
            peer.lose_step();
        } catch (const rbus::payload_range_error&) {
        } catch (const kv::fuzz::script_ended&) {
            peer.lose_step();
        }
    }
    return 0;
}
