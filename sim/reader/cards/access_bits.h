// MIFARE Classic access conditions: the three access bytes of a sector trailer decode to a
// 3-bit condition (C1 C2 C3) per block group (0-2 data, 3 trailer), and each condition
// grants key A or key B particular rights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "reader/cards/card.h"

namespace kvsim::cards {

// Condition values are (C1 << 2) | (C2 << 1) | C3.
using access_conditions = std::array<std::uint8_t, 4>;

// Nothing when the inverted copies in the bytes do not match.
std::optional<access_conditions> decode_access_bits(const std::uint8_t* bytes);
std::array<std::uint8_t, 3> encode_access_bits(const access_conditions& conditions);

bool data_read_allowed(std::uint8_t condition, key_slot key);
bool data_write_allowed(std::uint8_t condition, key_slot key);

struct trailer_rights {
    bool key_a_write = false;
    bool access_read = false;
    bool access_write = false;
    bool key_b_read = false;
    bool key_b_write = false;
};
trailer_rights trailer_rights_of(std::uint8_t condition, key_slot key);

// Where key B is readable it is data, not a key: it grants nothing.
bool key_b_readable(std::uint8_t trailer_condition);

} // namespace kvsim::cards
