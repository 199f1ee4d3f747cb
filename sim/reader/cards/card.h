// A contactless card in a simulated reader's field: what it answers to selection, and
// the block and key operations the reader runs on it. Families override what they have.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvsim::cards {

using block_data = std::array<std::uint8_t, 16>;
using classic_key = std::array<std::uint8_t, 6>;
using aes_key = std::array<std::uint8_t, 16>;

enum class key_slot : std::uint8_t { a = 0, b = 1 };

// What an operation came to on the card.
enum class outcome {
    done,
    denied,        // wrong key, no authentication, or access conditions forbid it
    not_supported, // the card is not MIFARE Classic or Plus (or not at a level that has this)
};

// Keys the reader holds for one block: from a stored profile or a direct command.
struct block_keys {
    key_slot classic_slot = key_slot::a;
    classic_key classic{};
    key_slot aes_slot = key_slot::a;
    aes_key aes{};
};

class card {
public:
    explicit card(std::vector<std::uint8_t> uid) : uid_(std::move(uid)) {}
    virtual ~card() = default;

    const std::vector<std::uint8_t>& uid() const noexcept { return uid_; }
    virtual std::uint8_t sak() const = 0;
    virtual std::uint16_t atqa() const = 0;
    // Answer to RATS; empty when the card does not speak ISO/IEC 14443-4.
    virtual std::vector<std::uint8_t> ats() const { return {}; }
    // The card type byte of the reader's status reply; 0 for a card it does not know.
    virtual std::uint8_t type_code() const = 0;
    // MIFARE Classic or Plus: the families with sector memory the reader can read.
    virtual bool has_sector_memory() const { return false; }

    // Field reset, removal or a new selection: the card forgets every authentication.
    void deactivate() {
        selected_ = false;
        layer4_ = false;
        forget_authentication();
    }
    void select() {
        deactivate();
        selected_ = true;
    }
    // RATS; false when the card has no answer to it or is not selected.
    bool activate_layer4() {
        if (!selected_ || ats().empty())
            return false;
        layer4_ = true;
        return true;
    }
    bool selected() const noexcept { return selected_; }
    bool layer4_active() const noexcept { return layer4_; }

    virtual outcome authenticate_classic(std::uint8_t, key_slot, const classic_key&) {
        return outcome::not_supported;
    }
    virtual outcome authenticate_aes(std::uint16_t, const aes_key&) { return outcome::not_supported; }
    // Authenticates for `block` the way this card takes keys (Crypto-1 or AES).
    virtual outcome authenticate_block(std::uint8_t, const block_keys&) { return outcome::not_supported; }
    virtual outcome read_block(std::uint8_t, block_data&) { return outcome::not_supported; }
    virtual outcome write_block(std::uint8_t, const block_data&) { return outcome::not_supported; }
    // An ISO/IEC 14443-4 command; the card's answer, or nothing when it stays silent.
    virtual std::optional<std::vector<std::uint8_t>> exchange(const std::vector<std::uint8_t>&) {
        return std::nullopt;
    }

protected:
    virtual void forget_authentication() {}
    // Drops the selection after a change that needs the card to be activated again.
    void leave_field_state() {
        selected_ = false;
        layer4_ = false;
    }

private:
    std::vector<std::uint8_t> uid_;
    bool selected_ = false;
    bool layer4_ = false;
};

} // namespace kvsim::cards
