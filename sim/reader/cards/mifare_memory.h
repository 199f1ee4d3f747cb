// Sector memory of MIFARE Classic and Plus cards: blocks, sector trailers with keys A
// and B, and one authenticated session that the access conditions are checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "reader/cards/access_bits.h"
#include "reader/cards/card.h"

namespace kvsim::cards {

class mifare_memory {
public:
    // `small_sectors` of 4 blocks, then `large_sectors` of 16 (4K layout).
    mifare_memory(std::size_t small_sectors, std::size_t large_sectors, const std::vector<std::uint8_t>& uid,
                  std::uint8_t sak, std::uint16_t atqa);

    std::size_t block_count() const noexcept { return blocks_.size(); }
    std::size_t sector_count() const noexcept { return small_sectors_ + large_sectors_; }
    static std::size_t sector_of(std::size_t block);
    static std::size_t trailer_of(std::size_t block);
    bool is_trailer(std::size_t block) const { return block < block_count() && trailer_of(block) == block; }

    // The bytes as stored, for tests and personalisation.
    block_data& raw(std::size_t block) { return blocks_.at(block); }
    const block_data& raw(std::size_t block) const { return blocks_.at(block); }

    outcome authenticate(std::uint8_t block, key_slot key, const classic_key& value);
    // An AES authentication (MIFARE Plus SL3) opens a sector without Crypto-1 conditions.
    void open_sector(std::size_t sector, key_slot key);
    void forget() { session_.reset(); }

    outcome read(std::uint8_t block, block_data& out) const;
    outcome write(std::uint8_t block, const block_data& data);

private:
    struct session {
        std::size_t sector;
        key_slot key;
        bool aes;
    };

    std::optional<access_conditions> conditions_of(std::size_t sector) const;
    std::size_t group_of(std::size_t block) const;
    outcome write_trailer(std::uint8_t block, const block_data& data);

    std::size_t small_sectors_;
    std::size_t large_sectors_;
    std::vector<block_data> blocks_;
    std::optional<session> session_;
};

} // namespace kvsim::cards
