#include "reader/cards/access_bits.h"

namespace kvsim::cards {

namespace {

// Who holds a right: neither key, key A, key B, or both.
enum who : std::uint8_t { none = 0, a = 1, b = 2, ab = 3 };

bool grants(who holder, key_slot key) {
    return (holder & (key == key_slot::a ? a : b)) != 0;
}

struct data_row {
    who read;
    who write;
};
constexpr data_row data_table[8] = {
    {ab, ab},     // 000 transport configuration
    {ab, none},   // 001 value block, decrement only
    {ab, none},   // 010 read only
    {b, b},       // 011
    {ab, b},      // 100
    {b, none},    // 101
    {ab, b},      // 110 value block
    {none, none}, // 111 locked
};

struct trailer_row {
    who key_a_write, access_read, access_write, key_b_read, key_b_write;
};
constexpr trailer_row trailer_table[8] = {
    {a, a, none, a, a},           // 000
    {a, a, a, a, a},              // 001 transport configuration
    {none, a, none, a, none},     // 010
    {b, ab, b, none, b},          // 011
    {b, ab, none, none, b},       // 100
    {none, ab, b, none, none},    // 101
    {none, ab, none, none, none}, // 110
    {none, ab, none, none, none}, // 111
};

std::uint8_t bit(std::uint8_t nibble, int group) {
    return static_cast<std::uint8_t>((nibble >> group) & 1u);
}

} // namespace

std::optional<access_conditions> decode_access_bits(const std::uint8_t* bytes) {
    const std::uint8_t c1 = bytes[1] >> 4;
    const std::uint8_t c2 = bytes[2] & 0x0Fu;
    const std::uint8_t c3 = bytes[2] >> 4;
    if ((bytes[0] & 0x0Fu) != (~c1 & 0x0Fu) || (bytes[0] >> 4) != (~c2 & 0x0Fu) ||
        (bytes[1] & 0x0Fu) != (~c3 & 0x0Fu))
        return std::nullopt;
    access_conditions out{};
    for (int group = 0; group < 4; ++group)
        out[group] =
            static_cast<std::uint8_t>((bit(c1, group) << 2) | (bit(c2, group) << 1) | bit(c3, group));
    return out;
}

std::array<std::uint8_t, 3> encode_access_bits(const access_conditions& conditions) {
    std::uint8_t c1 = 0, c2 = 0, c3 = 0;
    for (int group = 0; group < 4; ++group) {
        c1 |= static_cast<std::uint8_t>(((conditions[group] >> 2) & 1u) << group);
        c2 |= static_cast<std::uint8_t>(((conditions[group] >> 1) & 1u) << group);
        c3 |= static_cast<std::uint8_t>((conditions[group] & 1u) << group);
    }
    return {static_cast<std::uint8_t>(((~c2 & 0x0Fu) << 4) | (~c1 & 0x0Fu)),
            static_cast<std::uint8_t>((c1 << 4) | (~c3 & 0x0Fu)), static_cast<std::uint8_t>((c3 << 4) | c2)};
}

bool data_read_allowed(std::uint8_t condition, key_slot key) {
    return grants(data_table[condition & 7u].read, key);
}

bool data_write_allowed(std::uint8_t condition, key_slot key) {
    return grants(data_table[condition & 7u].write, key);
}

trailer_rights trailer_rights_of(std::uint8_t condition, key_slot key) {
    const auto& row = trailer_table[condition & 7u];
    return {grants(row.key_a_write, key), grants(row.access_read, key), grants(row.access_write, key),
            grants(row.key_b_read, key), grants(row.key_b_write, key)};
}

bool key_b_readable(std::uint8_t trailer_condition) {
    return trailer_table[trailer_condition & 7u].key_b_read != none;
}

} // namespace kvsim::cards
