// Cards the reader identifies but cannot read as sector memory: MIFARE Ultralight,
// MIFARE DESFire, and a card of a family the reader does not know at all.
#pragma once

#include "reader/cards/card.h"

namespace kvsim::cards {

class ultralight final : public card {
public:
    explicit ultralight(std::vector<std::uint8_t> uid) : card(std::move(uid)) {}
    std::uint8_t sak() const override { return 0x00; }
    std::uint16_t atqa() const override { return 0x0044; }
    std::uint8_t type_code() const override { return 7; }
};

class desfire final : public card {
public:
    explicit desfire(std::vector<std::uint8_t> uid) : card(std::move(uid)) {}
    std::uint8_t sak() const override { return 0x20; }
    std::uint16_t atqa() const override { return 0x0344; }
    std::vector<std::uint8_t> ats() const override { return {0x06, 0x75, 0x77, 0x81, 0x02, 0x80}; }
    std::uint8_t type_code() const override { return 6; }
    // Native commands: GetVersion answers its first frame; anything else is illegal.
    std::optional<std::vector<std::uint8_t>> exchange(const std::vector<std::uint8_t>& command) override;
};

class foreign_card final : public card {
public:
    foreign_card(std::vector<std::uint8_t> uid, std::uint8_t sak, std::uint16_t atqa)
        : card(std::move(uid)), sak_(sak), atqa_(atqa) {}
    std::uint8_t sak() const override { return sak_; }
    std::uint16_t atqa() const override { return atqa_; }
    std::uint8_t type_code() const override { return 0; }

private:
    std::uint8_t sak_;
    std::uint16_t atqa_;
};

} // namespace kvsim::cards
