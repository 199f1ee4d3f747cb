// The reader's card-side commands: status with the stored profile's block, block
// operations with profile or given keys, RF field reset, ISO/IEC 14443 activation and
// exchange, and MIFARE authentication, read and write.
#include <algorithm>

#include "reader/cards/mifare_memory.h"
#include "reader/reader_commands.h"

namespace kvsim {

using cards::card;
using cards::outcome;
using kv::rbus::rbus_message;
using reply = simulated_reader::reply;

namespace {

constexpr std::uint8_t get_status = 5;
constexpr std::uint8_t write_block = 6;
constexpr std::uint8_t read_block_direct = 7;
constexpr std::uint8_t write_block_direct = 8;
constexpr std::uint8_t reset_field = 20;
constexpr std::uint8_t iso_ras = 21;
constexpr std::uint8_t iso_rats = 22;
constexpr std::uint8_t iso_exchange = 23;
constexpr std::uint8_t iso_auth = 24;
constexpr std::uint8_t mf_authorize_classic = 25;
constexpr std::uint8_t mf_read_block = 26;
constexpr std::uint8_t mf_write_block = 27;

constexpr std::uint8_t code_length = 0x10;
// Low bytes of the card-level device codes 0xFFxx.
constexpr std::uint8_t no_card_iso = 0x02;
constexpr std::uint8_t not_classic_or_plus = 0x63;
constexpr std::uint8_t no_card_mifare = 0x64;
constexpr std::uint8_t incompatible_profile = 0x65;
constexpr std::uint8_t unknown_card = 0x66;
constexpr std::uint8_t authorization_failed = 0x80;
constexpr std::uint8_t profile_write_denied = 0x81;
constexpr std::uint8_t no_card_in_field = 0x82;
constexpr std::uint8_t unknown_card_direct = 0x84;
constexpr std::uint8_t profile_write_failed = 0xFF;

constexpr std::size_t uid_in_status = 7;
constexpr std::size_t uid_in_selection = 10;
constexpr std::size_t auth_params_size = 23;

reply card_fail(std::uint8_t low) {
    return reply::fail({0x01, low});
}

// The refusal for a card that is not MIFARE Classic or Plus.
reply not_mifare(const card& c, std::uint8_t unknown_code) {
    return card_fail(c.type_code() == 0 ? unknown_code : not_classic_or_plus);
}

void put_uid(std::vector<std::uint8_t>& out, const card& c, std::size_t length) {
    const auto& uid = c.uid();
    for (std::size_t n = 0; n < length; ++n)
        out.push_back(n < uid.size() ? uid[n] : 0);
}

cards::block_keys keys_of(const stored_profile& profile) {
    return {profile.flags & 1u ? cards::key_slot::b : cards::key_slot::a, profile.classic,
            profile.flags & 2u ? cards::key_slot::b : cards::key_slot::a, profile.aes};
}

// Flags, Crypto-1 key and AES key as the direct block commands carry them.
cards::block_keys take_keys(rbus_message& m) {
    stored_profile given;
    given.flags = m.take_u8();
    m.take(given.classic.data(), given.classic.size());
    m.take(given.aes.data(), given.aes.size());
    return keys_of(given);
}

cards::block_data take_block(rbus_message& m) {
    cards::block_data data{};
    m.take(data.data(), data.size());
    return data;
}

reply status(simulated_reader& reader, reader_state& state) {
    std::vector<std::uint8_t> out{reader.pin_states()};
    card* c = state.visible_card();
    if (c == nullptr)
        return reply::ok(out);
    out.push_back(c->type_code());
    put_uid(out, *c, uid_in_status);
    const auto profile = std::find_if(state.profiles.begin(), state.profiles.end(),
                                      [](const auto& p) { return p.has_value(); });
    if (!c->has_sector_memory() || profile == state.profiles.end())
        return reply::ok(out);
    // The reader activates the card afresh to read the profile's block.
    c->select();
    const auto block = (*profile)->block;
    out.push_back(block);
    cards::block_data data{};
    if (c->authenticate_block(block, keys_of(**profile)) == outcome::done &&
        c->read_block(block, data) == outcome::done)
        out.insert(out.end(), data.begin(), data.end());
    c->deactivate();
    return reply::ok(out);
}

reply write_with_profile(reader_state& state, rbus_message& m) {
    if (m.size() != 17)
        return reply::fail({code_length});
    const std::uint8_t block = m.take_u8();
    const auto data = take_block(m);
    if (!state.card)
        return card_fail(no_card_in_field);
    const auto sector = cards::mifare_memory::sector_of(block);
    const auto profile = std::find_if(state.profiles.begin(), state.profiles.end(), [&](const auto& p) {
        return p && cards::mifare_memory::sector_of(p->block) == sector;
    });
    if (profile == state.profiles.end())
        return card_fail(incompatible_profile);
    if (cards::mifare_memory::trailer_of(block) == block)
        return card_fail(profile_write_denied);
    card& c = *state.card;
    c.select();
    const auto authenticated = c.authenticate_block(block, keys_of(**profile));
    if (authenticated == outcome::not_supported)
        return not_mifare(c, unknown_card_direct);
    if (authenticated != outcome::done || c.write_block(block, data) != outcome::done)
        return card_fail(profile_write_failed);
    return reply::ok({0x00, block, 0x00});
}

reply direct_block(reader_state& state, rbus_message& m, bool writing) {
    if (m.size() != 1 + auth_params_size + (writing ? 16u : 0u))
        return reply::fail({code_length});
    const std::uint8_t block = m.take_u8();
    const auto keys = take_keys(m);
    if (!state.card)
        return card_fail(no_card_in_field);
    card& c = *state.card;
    c.select();
    const auto authenticated = c.authenticate_block(block, keys);
    if (authenticated == outcome::not_supported)
        return not_mifare(c, unknown_card_direct);
    if (authenticated != outcome::done)
        return card_fail(authorization_failed);
    if (writing) {
        if (c.write_block(block, take_block(m)) != outcome::done)
            return card_fail(authorization_failed);
        return reply::ok({0x00, block, 0x00});
    }
    cards::block_data data{};
    if (c.read_block(block, data) != outcome::done)
        return card_fail(authorization_failed);
    std::vector<std::uint8_t> out{0x00, static_cast<std::uint8_t>(block + state.echo_block_offset)};
    out.insert(out.end(), data.begin(), data.end());
    return reply::ok(out);
}

reply selection(reader_state& state) {
    if (!state.card)
        return card_fail(no_card_iso);
    card& c = *state.card;
    c.select();
    std::vector<std::uint8_t> out{c.sak(), 0x00, static_cast<std::uint8_t>(c.atqa()),
                                  static_cast<std::uint8_t>(c.atqa() >> 8)};
    put_uid(out, c, uid_in_selection);
    return reply::ok(out);
}

reply aes_authentication(reader_state& state, rbus_message& m) {
    if (m.size() != 18)
        return reply::fail({code_length});
    const std::uint16_t key_number = m.take_u16();
    cards::aes_key key{};
    m.take(key.data(), key.size());
    if (!state.card)
        return card_fail(no_card_iso);
    card& c = *state.card;
    if (c.ats().empty())
        return not_mifare(c, unknown_card);
    // The AES exchange runs over ISO/IEC 14443-4: RATS must have been done.
    if (!c.layer4_active())
        return card_fail(authorization_failed);
    const auto result = c.authenticate_aes(key_number, key);
    if (result == outcome::not_supported)
        return not_mifare(c, unknown_card);
    return result == outcome::done ? reply::ok() : card_fail(authorization_failed);
}

reply classic_authentication(reader_state& state, rbus_message& m) {
    if (m.size() != 8)
        return reply::fail({code_length});
    const std::uint8_t block = m.take_u8();
    const std::uint8_t key_type = m.take_u8();
    cards::classic_key key{};
    m.take(key.data(), key.size());
    if (!state.card)
        return card_fail(no_card_mifare);
    card& c = *state.card;
    if (!c.selected())
        c.select();
    if (key_type > 1)
        return card_fail(authorization_failed);
    const auto result =
        c.authenticate_classic(block, key_type == 0 ? cards::key_slot::a : cards::key_slot::b, key);
    if (result == outcome::not_supported)
        return not_mifare(c, unknown_card);
    return result == outcome::done ? reply::ok() : card_fail(authorization_failed);
}

reply mifare_block(reader_state& state, rbus_message& m, bool writing) {
    if (m.size() != (writing ? 18u : 2u))
        return reply::fail({code_length});
    const std::uint8_t block = m.take_u8();
    m.skip(1); // mode: the card's authentication says how it is addressed
    if (!state.card)
        return card_fail(no_card_mifare);
    card& c = *state.card;
    cards::block_data data{};
    const auto result = writing ? c.write_block(block, take_block(m)) : c.read_block(block, data);
    if (result == outcome::not_supported)
        return not_mifare(c, unknown_card);
    if (result != outcome::done)
        return card_fail(authorization_failed);
    return writing ? reply::ok() : reply::ok({data.begin(), data.end()});
}

} // namespace

bool is_card_poll(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() == 2 && bytes[0] <= 3 && bytes[1] == 15 - bytes[0];
}

std::vector<std::uint8_t> answer_card_poll(reader_state& state) {
    ++state.card_polls;
    const card* c = state.visible_card();
    if (c == nullptr)
        return {0x00};
    std::vector<std::uint8_t> out{c->type_code()};
    put_uid(out, *c, uid_in_status);
    return out;
}

void install_card_commands(simulated_reader& reader, reader_state& state) {
    on_recorded(reader, state, get_status, true,
                [&reader, &state](rbus_message&) { return status(reader, state); });
    on_recorded(reader, state, write_block, true,
                [&state](rbus_message& m) { return write_with_profile(state, m); });
    on_recorded(reader, state, read_block_direct, true,
                [&state](rbus_message& m) { return direct_block(state, m, false); });
    on_recorded(reader, state, write_block_direct, true,
                [&state](rbus_message& m) { return direct_block(state, m, true); });
    on_recorded(reader, state, reset_field, true, [&state](rbus_message&) {
        if (state.card)
            state.card->deactivate();
        return reply::ok();
    });
    on_recorded(reader, state, iso_ras, true, [&state](rbus_message&) { return selection(state); });
    on_recorded(reader, state, iso_rats, true, [&state](rbus_message&) {
        if (!state.card || !state.card->activate_layer4())
            return card_fail(no_card_iso);
        return reply::ok(state.card->ats());
    });
    on_recorded(reader, state, iso_exchange, true, [&state](rbus_message& m) {
        if (!state.card)
            return card_fail(no_card_iso);
        auto answer = state.card->exchange(m.data());
        return answer ? reply::ok(std::move(*answer)) : card_fail(no_card_iso);
    });
    on_recorded(reader, state, iso_auth, true,
                [&state](rbus_message& m) { return aes_authentication(state, m); });
    on_recorded(reader, state, mf_authorize_classic, true,
                [&state](rbus_message& m) { return classic_authentication(state, m); });
    on_recorded(reader, state, mf_read_block, true,
                [&state](rbus_message& m) { return mifare_block(state, m, false); });
    on_recorded(reader, state, mf_write_block, true,
                [&state](rbus_message& m) { return mifare_block(state, m, true); });
}

} // namespace kvsim
