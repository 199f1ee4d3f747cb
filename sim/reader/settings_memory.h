// A reader's settings memory: bank 0 holds the settings record (4 blocks), bank 1 the
// profile slots (5 blocks), 32 bytes a block. Writing needs the PIN: an unlock opens a
// window that each settings command extends; writes go to a working copy that a commit
// with the PIN makes permanent, and that is dropped when the window lapses.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvsim {

class settings_memory {
public:
    using clock = std::chrono::steady_clock;
    using block = std::array<std::uint8_t, 32>;

    static constexpr std::uint8_t code_ok = 0x00;
    static constexpr std::uint8_t code_invalid_pin = 0x21;
    static constexpr std::uint8_t code_not_waiting = 0x22;
    static constexpr std::uint8_t code_out_of_range = 0x23;
    // The settings record keeps the PIN word at this offset of bank 0.
    static constexpr std::size_t pin_offset = 5;
    static constexpr std::size_t cards_mask_offset = 7;

    explicit settings_memory(std::uint8_t bus_address);

    std::uint8_t unlock(std::uint16_t pin);
    std::uint8_t commit(std::uint16_t pin);
    std::uint8_t read(std::uint8_t bank, std::uint16_t index, block& out);
    std::uint8_t write(std::uint8_t bank, std::uint16_t index, const block& data);

    // Puts contents into the committed memory the way the reader's own tools do: unlock with
    // the committed PIN, write the blocks (the last one zero-padded), commit. False when a
    // step is refused.
    bool store(std::uint8_t bank, const std::vector<std::uint8_t>& bytes);

    // The PIN of the committed settings.
    std::uint16_t pin() const;
    void set_pin(std::uint16_t pin);
    // Committed contents of a bank, and of one of its blocks.
    const std::vector<std::uint8_t>& stored(std::uint8_t bank) const { return stored_.at(bank); }
    block stored_block(std::uint8_t bank, std::uint16_t index) const;
    bool unlocked() const { return deadline_.has_value(); }
    unsigned commits() const noexcept { return commits_; }

    std::chrono::milliseconds window{10000};

private:
    bool window_open();
    static std::size_t blocks_in(std::uint8_t bank);

    std::array<std::vector<std::uint8_t>, 2> stored_;
    std::array<std::vector<std::uint8_t>, 2> working_;
    std::optional<clock::time_point> deadline_;
    unsigned commits_ = 0;
};

} // namespace kvsim
