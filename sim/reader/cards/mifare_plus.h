// MIFARE Plus S or X, 2K or 4K, at security level 0, 1 or 3.
//  SL0: only personalisation over ISO/IEC 14443-4 (write perso 0xA8, commit perso 0xAA),
//       which moves the card to SL1 once the mandatory card keys are written.
//  SL1: Classic-compatible (Crypto-1); an AES authentication with the level 3 switch key
//       (0x9003) moves it to SL3.
//  SL3: AES sector keys 0x4000 + 2 x sector (key A) and + 1 (key B).
// The AES exchange itself is not modelled: the reader hands the key over and the card
// compares it with the stored one.
#pragma once

#include <map>

#include "reader/cards/card.h"
#include "reader/cards/mifare_memory.h"

namespace kvsim::cards {

class mifare_plus final : public card {
public:
    enum class size { two_k, four_k };
    enum class variant { s, x };

    static constexpr std::uint16_t card_master_key = 0x9000;
    static constexpr std::uint16_t card_configuration_key = 0x9001;
    static constexpr std::uint16_t level2_switch_key = 0x9002;
    static constexpr std::uint16_t level3_switch_key = 0x9003;
    static constexpr std::uint16_t sl1_authentication_key = 0x9004;
    static constexpr std::uint16_t first_sector_key = 0x4000;

    // ISO/IEC 14443-4 status bytes of the card's answers.
    static constexpr std::uint8_t status_ok = 0x90;
    static constexpr std::uint8_t status_invalid_address = 0x09;
    static constexpr std::uint8_t status_not_allowed = 0x0B;
    static constexpr std::uint8_t status_length = 0x0C;

    mifare_plus(size kind, variant model, int level, std::vector<std::uint8_t> uid);

    std::uint8_t sak() const override;
    std::uint16_t atqa() const override;
    std::vector<std::uint8_t> ats() const override;
    std::uint8_t type_code() const override;
    bool has_sector_memory() const override { return level_ != 0; }

    outcome authenticate_classic(std::uint8_t block, key_slot key, const classic_key& value) override;
    outcome authenticate_aes(std::uint16_t key_number, const aes_key& value) override;
    outcome authenticate_block(std::uint8_t block, const block_keys& keys) override;
    outcome read_block(std::uint8_t block, block_data& out) override;
    outcome write_block(std::uint8_t block, const block_data& data) override;
    std::optional<std::vector<std::uint8_t>> exchange(const std::vector<std::uint8_t>& command) override;

    int level() const noexcept { return level_; }
    // The AES key stored under `key_number` (all 0xFF until personalised).
    aes_key key(std::uint16_t key_number) const;
    // Sets a key as personalisation would, for cards that start beyond SL0.
    void set_key(std::uint16_t key_number, const aes_key& value) { keys_[key_number] = value; }
    mifare_memory& memory() noexcept { return memory_; }

protected:
    void forget_authentication() override { memory_.forget(); }

private:
    std::vector<std::uint8_t> write_perso(const std::vector<std::uint8_t>& command);
    std::vector<std::uint8_t> commit_perso();
    bool valid_key_number(std::uint16_t key_number) const;

    size kind_;
    variant model_;
    int level_;
    mifare_memory memory_;
    std::map<std::uint16_t, aes_key> keys_;
};

} // namespace kvsim::cards
