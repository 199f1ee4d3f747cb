// MIFARE Classic Mini, 1K and 4K: Crypto-1 authentication per sector, no ISO/IEC 14443-4.
#pragma once

#include "reader/cards/card.h"
#include "reader/cards/mifare_memory.h"

namespace kvsim::cards {

class mifare_classic final : public card {
public:
    enum class size { mini, one_k, four_k };

    // A 4-byte UID (single size) or a 7-byte one (double size).
    mifare_classic(size kind, std::vector<std::uint8_t> uid);

    std::uint8_t sak() const override;
    std::uint16_t atqa() const override;
    std::uint8_t type_code() const override;
    bool has_sector_memory() const override { return true; }

    outcome authenticate_classic(std::uint8_t block, key_slot key, const classic_key& value) override;
    outcome authenticate_block(std::uint8_t block, const block_keys& keys) override;
    outcome read_block(std::uint8_t block, block_data& out) override;
    outcome write_block(std::uint8_t block, const block_data& data) override;

    mifare_memory& memory() noexcept { return memory_; }

protected:
    void forget_authentication() override { memory_.forget(); }

private:
    size kind_;
    mifare_memory memory_;
};

} // namespace kvsim::cards
