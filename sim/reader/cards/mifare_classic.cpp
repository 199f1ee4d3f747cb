#include "reader/cards/mifare_classic.h"

namespace kvsim::cards {

namespace {

std::size_t small_sectors(mifare_classic::size kind) {
    switch (kind) {
    case mifare_classic::size::mini:
        return 5;
    case mifare_classic::size::one_k:
        return 16;
    case mifare_classic::size::four_k:
        return 32;
    }
    return 16;
}

std::uint8_t sak_of(mifare_classic::size kind) {
    switch (kind) {
    case mifare_classic::size::mini:
        return 0x09;
    case mifare_classic::size::one_k:
        return 0x08;
    case mifare_classic::size::four_k:
        return 0x18;
    }
    return 0x08;
}

std::uint16_t atqa_of(mifare_classic::size kind, std::size_t uid_length) {
    const std::uint16_t base = kind == mifare_classic::size::four_k ? 0x0002 : 0x0004;
    return uid_length == 7 ? static_cast<std::uint16_t>(base | 0x0040) : base;
}

} // namespace

mifare_classic::mifare_classic(size kind, std::vector<std::uint8_t> uid)
    : card(uid), kind_(kind), memory_(small_sectors(kind), kind == size::four_k ? 8 : 0, uid, sak_of(kind),
                                      atqa_of(kind, uid.size())) {}

std::uint8_t mifare_classic::sak() const {
    return sak_of(kind_);
}

std::uint16_t mifare_classic::atqa() const {
    return atqa_of(kind_, uid().size());
}

std::uint8_t mifare_classic::type_code() const {
    switch (kind_) {
    case size::mini:
        return 8;
    case size::one_k:
        return 9;
    case size::four_k:
        return 10;
    }
    return 9;
}

outcome mifare_classic::authenticate_classic(std::uint8_t block, key_slot key, const classic_key& value) {
    return memory_.authenticate(block, key, value);
}

outcome mifare_classic::authenticate_block(std::uint8_t block, const block_keys& keys) {
    return memory_.authenticate(block, keys.classic_slot, keys.classic);
}

outcome mifare_classic::read_block(std::uint8_t block, block_data& out) {
    return memory_.read(block, out);
}

outcome mifare_classic::write_block(std::uint8_t block, const block_data& data) {
    return memory_.write(block, data);
}

} // namespace kvsim::cards
