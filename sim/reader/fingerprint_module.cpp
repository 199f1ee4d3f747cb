#include "reader/fingerprint_module.h"

#include <algorithm>

namespace kvsim {

using kv::rbus::rbus_message;
using reply = simulated_reader::reply;

namespace {

constexpr std::uint8_t sub_write_packet = 1;
constexpr std::uint8_t sub_read_response = 2;
constexpr std::uint8_t sub_read_chunk = 3;
constexpr std::uint8_t sub_read_last_chunk = 4;
constexpr std::size_t packet_size = 24;
// Error code of a refused chunk read (decoded from byte 3 of the error payload).
constexpr std::uint8_t code_no_template = 0x05;

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t checksum(const std::uint8_t* bytes) {
    std::uint16_t sum = 0;
    for (std::size_t n = 0; n < 22; ++n)
        sum = static_cast<std::uint16_t>(sum + bytes[n]);
    return sum;
}

} // namespace

std::array<std::uint8_t, 24> fingerprint_module::make_response(std::uint16_t command, std::uint16_t result,
                                                               std::uint16_t error, bool data_follows) {
    std::array<std::uint8_t, 24> r{};
    r[0] = data_follows ? 0xA5 : 0xAA;
    r[1] = data_follows ? 0x5A : 0x55;
    put16(&r[2], command);
    put16(&r[4], 4);
    put16(&r[6], result);
    put16(&r[8], error);
    put16(&r[22], checksum(r.data()));
    return r;
}

void fingerprint_module::install(simulated_reader& reader, std::shared_ptr<void> owner) {
    reader.on(30, false, [this, owner](rbus_message& m) { return handle(m); });
}

reply fingerprint_module::handle(rbus_message& request) {
    const std::uint8_t channel = request.take_u8();
    const std::uint8_t subcommand = request.take_u8();
    switch (subcommand) {
    case sub_write_packet: {
        std::vector<std::uint8_t> packet(request.remaining());
        request.take(packet.data(), packet.size());
        take_packet(packet);
        return reply::ok({channel, subcommand});
    }
    case sub_read_response:
        return read_response(channel);
    case sub_read_chunk:
    case sub_read_last_chunk:
        return read_chunk(channel, subcommand, request.take_u8());
    default:
        return reply::fail({0x08});
    }
}

void fingerprint_module::take_packet(const std::vector<std::uint8_t>& packet) {
    packets_.push_back(packet);
    delay_left_ = response_delay;
    template_announced_ = false;
    repeat_response_ = false;
    const bool well_formed =
        packet.size() == packet_size && packet[0] == 0x55 && packet[1] == 0xAA &&
        checksum(packet.data()) == static_cast<std::uint16_t>(packet[22] | (packet[23] << 8));
    if (!well_formed) {
        pending_ = make_response(0, 1, error_bad_packet);
        return;
    }
    const auto command = static_cast<std::uint16_t>(packet[2] | (packet[3] << 8));
    if (command == enroll_to_ram) {
        if (!finger_present) {
            pending_ = make_response(command, 1, error_no_fingerprint);
            return;
        }
        std::array<std::uint8_t, template_size> t{};
        ++enrolments_;
        for (std::size_t n = 0; n < t.size(); ++n)
            t[n] = static_cast<std::uint8_t>(n * 7 + enrolments_ * 31 + (n >> 8));
        enrolled_ = t;
        pending_ = make_response(command, 0, 0);
    } else if (command == read_enrolment && never_announce) {
        pending_ = make_response(command, 0, 0);
        repeat_response_ = true;
    } else if (command == read_enrolment) {
        pending_ =
            enrolled_ ? make_response(command, 0, 0, true) : make_response(command, 1, error_no_fingerprint);
        template_announced_ = enrolled_.has_value();
    } else {
        pending_ = make_response(command, 1, error_unknown_command);
    }
}

reply fingerprint_module::read_response(std::uint8_t channel) {
    std::vector<std::uint8_t> out{channel, sub_read_response};
    if (!pending_)
        return reply::ok(out);
    if (delay_left_ > 0) {
        --delay_left_;
        return reply::ok(out);
    }
    out.insert(out.end(), pending_->begin(), pending_->end());
    if (!repeat_response_)
        pending_.reset();
    return reply::ok(out);
}

reply fingerprint_module::read_chunk(std::uint8_t channel, std::uint8_t subcommand, std::uint8_t index) {
    if (!template_announced_ || !enrolled_ || index >= template_size / chunk_size)
        return reply::fail({channel, subcommand, index, code_no_template});
    if (stray_chunk_replies > 0) {
        --stray_chunk_replies;
        subcommand = subcommand == sub_read_chunk ? sub_read_last_chunk : sub_read_chunk;
    }
    std::vector<std::uint8_t> out{channel, subcommand, index};
    const auto first = enrolled_->begin() + static_cast<std::ptrdiff_t>(index * chunk_size);
    out.insert(out.end(), first, first + chunk_size);
    return reply::ok(out);
}

} // namespace kvsim
