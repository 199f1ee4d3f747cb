// The reader's settings-side commands: settings memory behind the PIN, card mask, stored
// profiles, control outputs and codogramms.
#include <algorithm>

#include "reader/cards/mifare_memory.h"
#include "reader/reader_commands.h"

namespace kvsim {

using kv::rbus::rbus_message;
using reply = simulated_reader::reply;

namespace {

constexpr std::uint8_t set_cards_mask = 3;
constexpr std::uint8_t profiles = 4;
constexpr std::uint8_t write_codogramm = 9;
constexpr std::uint8_t start_codogramm = 10;
constexpr std::uint8_t set_control_output_state = 16;
constexpr std::uint8_t settings_access = 17;
constexpr std::uint8_t read_settings_block = 18;
constexpr std::uint8_t write_settings_block = 19;

constexpr std::uint8_t code_length = 0x10;
constexpr std::uint8_t code_invalid_profile = 0x62;
constexpr std::uint8_t code_no_codogramm = 0xFF;

constexpr std::size_t profile_payload = 25;
constexpr std::size_t settings_block_payload = 3 + 32;

reply from_code(std::uint8_t code, std::vector<std::uint8_t> payload = {}) {
    return code == settings_memory::code_ok ? reply::ok(std::move(payload)) : reply::fail({code});
}

reply store_profile(reader_state& state, rbus_message& m) {
    if (m.size() == 0) {
        state.profiles.fill(std::nullopt);
        return reply::ok();
    }
    if (m.size() != profile_payload)
        return reply::fail({code_invalid_profile});
    const std::uint8_t slot = m.take_u8();
    stored_profile profile;
    profile.block = m.take_u8();
    profile.flags = m.take_u8();
    m.take(profile.classic.data(), profile.classic.size());
    m.take(profile.aes.data(), profile.aes.size());
    // A profile reads a data block; a sector trailer holds the keys themselves.
    if (slot >= state.profiles.size() || cards::mifare_memory::trailer_of(profile.block) == profile.block)
        return reply::fail({code_invalid_profile});
    state.profiles[slot] = profile;
    return reply::ok();
}

reply store_codogramm(reader_state& state, rbus_message& m) {
    const std::uint8_t number = m.take_u8();
    const std::uint8_t bits = m.take_u8();
    if (number == 0 || number > reader_state::codogramm_slots)
        return reply::fail({code_no_codogramm});
    const std::size_t pattern = bits == 0 ? 4 : (bits + 7u) / 8u;
    if (bits > 32 || m.remaining() != pattern)
        return reply::fail({code_length});
    state.codogramms[number] = std::vector<std::uint8_t>(m.data().begin() + 1, m.data().end());
    return reply::ok();
}

reply settings_access_command(reader_state& state, reader_faults& faults, rbus_message& m) {
    if (m.size() != 3)
        return reply::fail({code_length});
    const std::uint8_t mode = m.take_u8();
    const std::uint16_t pin = m.take_u16();
    if (mode == 0)
        return from_code(state.settings.unlock(pin));
    if (mode == 1) {
        if (faults.commit == unanswered_commit::not_applied)
            return reply::none();
        if (faults.commit_refused == refused_commit::dropped)
            return reply::fail({settings_memory::code_invalid_pin});
        const auto code = state.settings.commit(pin);
        if (code == settings_memory::code_ok)
            state.cards_mask = state.settings.stored(0)[settings_memory::cards_mask_offset];
        if (faults.commit == unanswered_commit::silenced)
            faults.silent = true;
        if (faults.commit_refused == refused_commit::held)
            return reply::fail({settings_memory::code_invalid_pin});
        return faults.commit == unanswered_commit::none ? from_code(code) : reply::none();
    }
    return reply::fail({code_length});
}

reply read_settings(reader_state& state, rbus_message& m) {
    if (m.size() != 3)
        return reply::fail({code_length});
    const std::uint8_t bank = m.take_u8();
    const std::uint16_t index = m.take_u16();
    settings_memory::block data{};
    const auto code = state.settings.read(bank, index, data);
    rbus_message out(0, 0);
    out.put_u8(bank).put_u16(index).put_bytes(data.data(), data.size());
    return from_code(code, out.data());
}

reply write_settings(reader_state& state, const reader_faults& faults, rbus_message& m) {
    if (m.size() != settings_block_payload)
        return reply::fail({code_length});
    if (faults.refuse_write)
        return reply::fail({settings_memory::code_invalid_pin});
    const std::uint8_t bank = m.take_u8();
    const std::uint16_t index = m.take_u16();
    settings_memory::block data{};
    m.take(data.data(), data.size());
    return from_code(state.settings.write(bank, index, data));
}

} // namespace

void on_recorded(simulated_reader& reader, reader_state& state, std::uint8_t command, bool enciphered,
                 simulated_reader::handler run) {
    reader.on(command, enciphered, [&state, command, run = std::move(run)](rbus_message& m) {
        state.requests.emplace_back(command, m.data());
        auto answer = run(m);
        if (auto cut = state.cut_reply.find(command); cut != state.cut_reply.end() && !answer.error)
            answer.payload.resize(std::min(answer.payload.size(), cut->second));
        return answer;
    });
}

void install_settings_commands(simulated_reader& reader, reader_state& state) {
    on_recorded(reader, state, set_cards_mask, true, [&state](rbus_message& m) {
        if (m.size() != 1)
            return reply::fail({code_length});
        state.cards_mask = m.take_u8();
        return reply::ok();
    });
    on_recorded(reader, state, profiles, true, [&state](rbus_message& m) { return store_profile(state, m); });
    on_recorded(reader, state, write_codogramm, true,
                [&state](rbus_message& m) { return store_codogramm(state, m); });
    on_recorded(reader, state, start_codogramm, true, [&state](rbus_message& m) {
        if (m.size() != 5)
            return reply::fail({code_length});
        std::array<std::uint8_t, 5> started{};
        m.take(started.data(), started.size());
        state.started_codogramms.push_back(started);
        return reply::ok();
    });
    on_recorded(reader, state, set_control_output_state, true, [&state](rbus_message& m) {
        if (m.size() != 3)
            return reply::fail({code_length});
        std::array<std::uint8_t, 3> outputs{};
        m.take(outputs.data(), outputs.size());
        state.control_outputs.push_back(outputs);
        return reply::ok();
    });
    on_recorded(reader, state, settings_access, false, [&reader, &state](rbus_message& m) {
        return settings_access_command(state, reader.faults(), m);
    });
    on_recorded(reader, state, read_settings_block, false,
                [&state](rbus_message& m) { return read_settings(state, m); });
    on_recorded(reader, state, write_settings_block, false,
                [&reader, &state](rbus_message& m) { return write_settings(state, reader.faults(), m); });
}

} // namespace kvsim
