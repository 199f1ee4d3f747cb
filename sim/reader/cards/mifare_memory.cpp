#include "reader/cards/mifare_memory.h"

#include <algorithm>

namespace kvsim::cards {

namespace {

constexpr std::size_t small_sector_blocks = 4;
constexpr std::size_t large_sector_blocks = 16;
constexpr std::size_t small_area_blocks = 128; // 32 sectors of 4 blocks
constexpr block_data transport_trailer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                          0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

} // namespace

mifare_memory::mifare_memory(std::size_t small_sectors, std::size_t large_sectors,
                             const std::vector<std::uint8_t>& uid, std::uint8_t sak, std::uint16_t atqa)
    : small_sectors_(small_sectors), large_sectors_(large_sectors),
      blocks_(small_sectors * small_sector_blocks + large_sectors * large_sector_blocks) {
    for (std::size_t block = 0; block < blocks_.size(); ++block)
        if (trailer_of(block) == block)
            blocks_[block] = transport_trailer;
    // Manufacturer block: UID, then (for 4-byte UIDs) the check byte, SAK and ATQA.
    auto& first = blocks_[0];
    std::copy_n(uid.begin(), std::min<std::size_t>(uid.size(), 7), first.begin());
    std::size_t at = std::min<std::size_t>(uid.size(), 7);
    if (uid.size() == 4) {
        first[at++] = static_cast<std::uint8_t>(uid[0] ^ uid[1] ^ uid[2] ^ uid[3]);
    }
    first[at++] = sak;
    first[at++] = static_cast<std::uint8_t>(atqa);
    first[at] = static_cast<std::uint8_t>(atqa >> 8);
}

std::size_t mifare_memory::sector_of(std::size_t block) {
    if (block < small_area_blocks)
        return block / small_sector_blocks;
    return 32 + (block - small_area_blocks) / large_sector_blocks;
}

std::size_t mifare_memory::trailer_of(std::size_t block) {
    if (block < small_area_blocks)
        return block - block % small_sector_blocks + small_sector_blocks - 1;
    return block - block % large_sector_blocks + large_sector_blocks - 1;
}

std::size_t mifare_memory::group_of(std::size_t block) const {
    if (block < small_area_blocks)
        return block % small_sector_blocks;
    const std::size_t in_sector = block % large_sector_blocks;
    return in_sector == large_sector_blocks - 1 ? 3 : in_sector / 5;
}

std::optional<access_conditions> mifare_memory::conditions_of(std::size_t sector) const {
    const std::size_t trailer = sector < 32 ? sector * small_sector_blocks + 3
                                            : small_area_blocks + (sector - 32) * large_sector_blocks + 15;
    return decode_access_bits(blocks_[trailer].data() + 6);
}

outcome mifare_memory::authenticate(std::uint8_t block, key_slot key, const classic_key& value) {
    session_.reset();
    if (block >= blocks_.size())
        return outcome::denied;
    const auto& trailer = blocks_[trailer_of(block)];
    const auto* stored = trailer.data() + (key == key_slot::a ? 0 : 10);
    if (!std::equal(value.begin(), value.end(), stored))
        return outcome::denied;
    session_ = session{sector_of(block), key, false};
    return outcome::done;
}

void mifare_memory::open_sector(std::size_t sector, key_slot key) {
    session_ = session{sector, key, true};
}

outcome mifare_memory::read(std::uint8_t block, block_data& out) const {
    if (block >= blocks_.size() || !session_ || session_->sector != sector_of(block))
        return outcome::denied;
    if (session_->aes) {
        out = blocks_[block];
        return outcome::done;
    }
    const auto conditions = conditions_of(session_->sector);
    if (!conditions)
        return outcome::denied;
    const key_slot key = session_->key;
    if (key == key_slot::b && key_b_readable((*conditions)[3]))
        return outcome::denied;
    const std::size_t group = group_of(block);
    if (group != 3) {
        if (!data_read_allowed((*conditions)[group], key))
            return outcome::denied;
        out = blocks_[block];
        return outcome::done;
    }
    // Key A never reads back; the access bytes and key B only where the conditions say.
    const auto rights = trailer_rights_of((*conditions)[3], key);
    out.fill(0);
    if (rights.access_read)
        std::copy_n(blocks_[block].begin() + 6, 4, out.begin() + 6);
    if (rights.key_b_read)
        std::copy_n(blocks_[block].begin() + 10, 6, out.begin() + 10);
    return outcome::done;
}

outcome mifare_memory::write(std::uint8_t block, const block_data& data) {
    if (block == 0 || block >= blocks_.size() || !session_ || session_->sector != sector_of(block))
        return outcome::denied;
    if (session_->aes) {
        if (is_trailer(block) && !decode_access_bits(data.data() + 6))
            return outcome::denied;
        blocks_[block] = data;
        return outcome::done;
    }
    const auto conditions = conditions_of(session_->sector);
    if (!conditions || (session_->key == key_slot::b && key_b_readable((*conditions)[3])))
        return outcome::denied;
    if (is_trailer(block))
        return write_trailer(block, data);
    if (!data_write_allowed((*conditions)[group_of(block)], session_->key))
        return outcome::denied;
    blocks_[block] = data;
    return outcome::done;
}

outcome mifare_memory::write_trailer(std::uint8_t block, const block_data& data) {
    const auto rights = trailer_rights_of((*conditions_of(session_->sector))[3], session_->key);
    if (!rights.key_a_write && !rights.access_write && !rights.key_b_write)
        return outcome::denied;
    // Access bytes that do not decode would lock the sector for good; the card refuses them.
    if (rights.access_write && !decode_access_bits(data.data() + 6))
        return outcome::denied;
    auto& stored = blocks_[block];
    if (rights.key_a_write)
        std::copy_n(data.begin(), 6, stored.begin());
    if (rights.access_write)
        std::copy_n(data.begin() + 6, 4, stored.begin() + 6);
    if (rights.key_b_write)
        std::copy_n(data.begin() + 10, 6, stored.begin() + 10);
    return outcome::done;
}

} // namespace kvsim::cards
