#include "reader/simulated_reader.h"

#include "errors/api_error.h"
#include "rbus/crc8.h"
#include "rbus/frame_trace.h"
#include "rbus/key_exchange.h"
#include "rbus/rbus_codec.h"
#include "reader/reader_commands.h"
#include "reader/reader_peripherals.h"

namespace kvsim {

using kv::errors::api_error;
using kv::rbus::rbus_message;

namespace {

constexpr std::uint8_t code_need_initialization = 0x05;
constexpr std::uint8_t code_unknown_command = 0x08;
constexpr std::uint8_t code_length = 0x10;
constexpr std::uint8_t code_frame_crc = 0xF0;
constexpr std::uint8_t code_data_crc = 0xF1;

std::uint8_t device_code_of(api_error e) {
    switch (e) {
    case api_error::message_crc_fail:
        return code_frame_crc;
    case api_error::message_data_crc_fail:
        return code_data_crc;
    default:
        return code_length;
    }
}

} // namespace

simulated_reader::simulated_reader(std::uint8_t address, reader_identity identity)
    : address_(address), identity_(identity), state_(address) {
    on(1, false, [this](rbus_message& m) { return key_exchange(m); });
    on(2, true, [this](rbus_message&) { return reply::ok({info[0], info[1], info[2]}); });
    on(15, false, [this](rbus_message&) {
        rbus_message out(0, 0);
        out.put_u32(identity_.serial)
            .put_u16(identity_.firmware)
            .put_u8(identity_.hardware)
            .put_u8(identity_.device_type)
            .put_u32(identity_.capabilities);
        return reply::ok(out.data());
    });
    install_settings_commands(*this, state_);
    install_card_commands(*this, state_);
    install_peripherals(*this);
}

void simulated_reader::on(std::uint8_t command, bool enciphered, handler h) {
    commands_[command] = {enciphered, std::move(h)};
}

simulated_reader::reply simulated_reader::key_exchange(rbus_message& request) {
    const std::uint16_t g = request.take_u16();
    const std::uint16_t p = request.take_u16();
    const std::uint16_t a = request.take_u16();
    if (p < 5)
        return reply::fail({code_length});
    std::uniform_int_distribution<std::uint32_t> draw(2, p - 2u);
    const std::uint32_t secret = draw(random_);
    const auto b = static_cast<std::uint16_t>(kv::rbus::mod_pow(g, secret, p));
    const auto key = static_cast<std::uint8_t>(kv::rbus::mod_pow(a, secret, p) & 0xFFu);
    cipher_ = kv::rbus::device_cipher::from_key(key);
    keyed_ = true;
    return reply::ok({static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8)});
}

std::vector<std::uint8_t> simulated_reader::handle_frame(std::vector<std::uint8_t> frame) {
    if (tap_.capture == nullptr)
        return answer_frame(std::move(frame), nullptr);
    const std::vector<std::uint8_t> request = frame;
    heard seen;
    auto wire = answer_frame(std::move(frame), &seen);
    record(request, wire, seen);
    return wire;
}

std::vector<std::uint8_t> simulated_reader::answer_frame(std::vector<std::uint8_t> frame, heard* seen) {
    const std::uint8_t command = frame[0] & 0x1Fu;
    commands_seen_.push_back(command);
    if (faults_.silent)
        return {};
    if (guard_)
        if (const auto answer = guard_(command))
            return apply_faults(command, encode_reply(command, *answer, false));

    const auto found = commands_.find(command);
    if (found == commands_.end())
        return apply_faults(command, encode_reply(command, reply::fail({code_unknown_command}), false));
    const bool enciphered = found->second.enciphered;
    if (enciphered && !keyed_)
        return apply_faults(command, encode_reply(command, reply::fail({code_need_initialization}), false));

    reply answer;
    try {
        auto request = kv::rbus::decode(frame.data(), frame.size(), enciphered ? &cipher_ : nullptr);
        if (seen != nullptr) {
            seen->enciphered = enciphered && request.size() > 0;
            seen->request_plain = request.data();
        }
        answer = found->second.run(request);
    } catch (const kv::errors::api_exception& e) {
        const auto error = static_cast<api_error>(e.code().value());
        if (seen != nullptr)
            seen->status = error == api_error::message_crc_fail ? kv::trace::frame_status::bad_frame_crc
                           : error == api_error::message_data_crc_fail ? kv::trace::frame_status::bad_data_crc
                                                                       : kv::trace::frame_status::incomplete;
        answer = reply::fail({device_code_of(error)});
    } catch (const kv::rbus::payload_range_error&) {
        answer = reply::fail({code_length});
    }
    if (answer.unanswered)
        return {};
    if (seen != nullptr && enciphered && !answer.error && !answer.payload.empty())
        seen->reply_plain = answer.payload;
    return apply_faults(command, encode_reply(command, answer, enciphered));
}

// The request as heard, then each frame of the reply as it goes out, judged by the frame rules
// as the master will judge it, so that the faults put on the line show in the trace.
void simulated_reader::record(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& wire,
                              const heard& seen) const {
    using kv::trace::frame_status;
    kv::rbus::traced_frame in;
    in.way = kv::trace::direction::to_reader;
    in.status = seen.status;
    in.enciphered = seen.enciphered;
    in.request_payload = seen.request_plain.data();
    in.request_payload_length = seen.request_plain.size();
    in.wire = request.data();
    in.wire_length = request.size();
    if (seen.enciphered) {
        in.plain = seen.request_plain.data();
        in.plain_length = seen.request_plain.size();
    }
    kv::rbus::trace_frame(*tap_.capture, tap_.port, tap_.via, in);

    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t whole = wire.size() - at >= 2 ? kv::rbus::frame_length(wire[at + 1]) : 3;
        const std::size_t length = std::min(whole, wire.size() - at);
        kv::rbus::traced_frame out;
        out.way = kv::trace::direction::from_reader;
        out.request_payload = in.request_payload;
        out.request_payload_length = in.request_payload_length;
        out.wire = wire.data() + at;
        out.wire_length = length;
        const bool error_reply = (wire[at] & 0x80u) != 0;
        if (length < whole)
            out.status = frame_status::incomplete;
        else if (kv::rbus::crc8(out.wire, length) != 0)
            out.status = frame_status::bad_frame_crc;
        else if ((wire[at] & 0x1Fu) != (request[0] & 0x1Fu))
            out.status = frame_status::wrong_reply;
        else if (faults_.corrupt_data_crc && length > 3 && !error_reply)
            out.status = frame_status::bad_data_crc;
        if (!error_reply && !seen.reply_plain.empty() && out.status != frame_status::wrong_reply &&
            out.status != frame_status::incomplete) {
            out.enciphered = true;
            out.plain = seen.reply_plain.data();
            out.plain_length = seen.reply_plain.size();
        }
        kv::rbus::trace_frame(*tap_.capture, tap_.port, tap_.via, out);
        at += length;
    }
}

std::vector<std::uint8_t> simulated_reader::encode_reply(std::uint8_t command, const reply& r,
                                                         bool enciphered) {
    auto header = static_cast<std::uint8_t>((address_ << 5) | command | (r.error ? 0x80u : 0u));
    const auto message = rbus_message::from_header(header, r.payload);
    return kv::rbus::encode(message, enciphered && !r.error ? &cipher_ : nullptr);
}

std::vector<std::uint8_t> simulated_reader::apply_faults(std::uint8_t command,
                                                         std::vector<std::uint8_t> wire) {
    if (faults_.corrupt_frame_crc)
        wire.back() ^= 0x01;
    if (faults_.corrupt_data_crc && wire[1] != 0) {
        wire[wire.size() - 2] ^= 0x01;
        wire.back() = kv::rbus::crc8(wire.data(), wire.size() - 1);
    }
    if (faults_.half_frame)
        wire.resize(wire.size() / 2);
    if (faults_.other_command_first) {
        const auto other = static_cast<std::uint8_t>((address_ << 5) | ((command + 1u) & 0x1Fu));
        auto first = kv::rbus::encode(rbus_message::from_header(other, {}), nullptr);
        wire.insert(wire.begin(), first.begin(), first.end());
    }
    if (faults_.reply_twice) {
        const auto once = wire;
        wire.insert(wire.end(), once.begin(), once.end());
    }
    return wire;
}

} // namespace kvsim
