// What a simulated reader keeps beyond the protocol: settings memory, stored profiles,
// card mask, outputs and codogramms, the card in its field, and a record of the requests
// it was sent so tests can check the exact bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "reader/cards/card.h"
#include "reader/settings_memory.h"

namespace kvsim {

struct stored_profile {
    std::uint8_t block = 0;
    std::uint8_t flags = 0; // bit 0: Crypto-1 key is key B; bit 1: AES key is key B
    cards::classic_key classic{};
    cards::aes_key aes{};
};

struct reader_state {
    static constexpr std::size_t profile_slots = 5;
    static constexpr std::uint8_t codogramm_slots = 8; // numbers 1-8
    static constexpr std::uint8_t mifare_mask_bit = 0x40;

    explicit reader_state(std::uint8_t bus_address) : settings(bus_address) {}

    settings_memory settings;
    std::array<std::optional<stored_profile>, profile_slots> profiles;
    std::uint8_t cards_mask = 0xFF;
    std::vector<std::array<std::uint8_t, 3>> control_outputs;     // every state set, in order
    std::map<std::uint8_t, std::vector<std::uint8_t>> codogramms; // number -> bit count, pattern
    std::vector<std::array<std::uint8_t, 5>> started_codogramms;

    // The card in the field; null when none. Change it under simulated_bus::hold().
    std::shared_ptr<cards::card> card;
    unsigned card_polls = 0;
    // A card brought into the field, or taken away, starts unselected.
    void place(std::shared_ptr<cards::card> arriving) {
        if (arriving)
            arriving->deactivate();
        card = std::move(arriving);
    }
    void remove() {
        if (card)
            card->deactivate();
        card.reset();
    }
    // The card as the status poll and the simple poll see it: hidden when MIFARE is masked.
    cards::card* visible_card() const { return (cards_mask & mifare_mask_bit) ? card.get() : nullptr; }

    // Every request of the settings and card commands: command code and plain payload.
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> requests;
    std::vector<std::uint8_t> last_payload(std::uint8_t command) const {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->first == command)
                return it->second;
        return {};
    }

    // Misbehaviour of the card commands: a reply payload cut to a length, per command,
    // and a read_block_direct that echoes a block number off by this much.
    std::map<std::uint8_t, std::size_t> cut_reply;
    std::uint8_t echo_block_offset = 0;
};

} // namespace kvsim
