// The fingerprint module behind a reader, reached through command 30: it takes 24-byte
// packets with a checksum, answers with 24-byte responses, enrols a finger into its RAM
// and hands the enrolled 512-byte template out in 16 chunks of 32 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "reader/simulated_reader.h"

namespace kvsim {

class fingerprint_module {
public:
    static constexpr std::uint16_t enroll_to_ram = 0x0118;
    static constexpr std::uint16_t read_enrolment = 0x0119;
    static constexpr std::uint16_t error_no_fingerprint = 35;
    static constexpr std::uint16_t error_bad_packet = 1;
    static constexpr std::uint16_t error_unknown_command = 2;
    static constexpr std::size_t template_size = 512;
    static constexpr std::size_t chunk_size = 32;

    // Registers command 30. The handler holds `owner`, which keeps this object alive.
    void install(simulated_reader& reader, std::shared_ptr<void> owner = {});

    // A finger lies on the sensor when an enrolment starts.
    bool finger_present = true;
    // Reads of the response that find nothing before the module answers a packet.
    unsigned response_delay = 1;
    // The next chunk reads answer for another sub-command, as a module not yet ready does.
    unsigned stray_chunk_replies = 0;
    // A read of the enrolment is answered with success on every response read, but the
    // template is never announced, as a module that lost it does.
    bool never_announce = false;

    bool enrolled() const noexcept { return enrolled_.has_value(); }
    const std::array<std::uint8_t, template_size>& enrolled_template() const { return *enrolled_; }
    // Every packet received, in order.
    const std::vector<std::vector<std::uint8_t>>& packets() const noexcept { return packets_; }

    static std::array<std::uint8_t, 24> make_response(std::uint16_t command, std::uint16_t result,
                                                      std::uint16_t error, bool data_follows = false);

private:
    simulated_reader::reply handle(kv::rbus::rbus_message& request);
    void take_packet(const std::vector<std::uint8_t>& packet);
    simulated_reader::reply read_response(std::uint8_t channel);
    simulated_reader::reply read_chunk(std::uint8_t channel, std::uint8_t subcommand, std::uint8_t index);

    std::optional<std::array<std::uint8_t, template_size>> enrolled_;
    std::optional<std::array<std::uint8_t, 24>> pending_;
    unsigned delay_left_ = 0;
    bool template_announced_ = false;
    // The pending response is given on every read instead of once.
    bool repeat_response_ = false;
    std::vector<std::vector<std::uint8_t>> packets_;
    unsigned enrolments_ = 0;
};

} // namespace kvsim
