#include "reader/settings_memory.h"

#include <algorithm>

namespace kvsim {

namespace {

constexpr std::size_t block_size = 32;
constexpr std::size_t settings_blocks = 4;
constexpr std::size_t profile_blocks = 5;

// Factory settings: application mode, Wiegand 26, every card technology accepted, PIN 0.
std::vector<std::uint8_t> factory_settings(std::uint8_t bus_address) {
    std::vector<std::uint8_t> record(settings_blocks * block_size, 0);
    record[1] = bus_address;
    record[2] = 26;
    record[settings_memory::cards_mask_offset] = 0xFF;
    return record;
}

} // namespace

settings_memory::settings_memory(std::uint8_t bus_address)
    : stored_{factory_settings(bus_address), std::vector<std::uint8_t>(profile_blocks * block_size, 0)},
      working_(stored_) {}

std::size_t settings_memory::blocks_in(std::uint8_t bank) {
    return bank == 0 ? settings_blocks : bank == 1 ? profile_blocks : 0;
}

bool settings_memory::window_open() {
    if (!deadline_)
        return false;
    if (clock::now() >= *deadline_) {
        deadline_.reset();
        working_ = stored_;
        return false;
    }
    deadline_ = clock::now() + window;
    return true;
}

std::uint8_t settings_memory::unlock(std::uint16_t pin) {
    if (pin != this->pin())
        return code_invalid_pin;
    working_ = stored_;
    deadline_ = clock::now() + window;
    return code_ok;
}

std::uint8_t settings_memory::commit(std::uint16_t pin) {
    if (!window_open())
        return code_not_waiting;
    if (pin != this->pin())
        return code_invalid_pin;
    stored_ = working_;
    deadline_.reset();
    ++commits_;
    return code_ok;
}

std::uint8_t settings_memory::read(std::uint8_t bank, std::uint16_t index, block& out) {
    if (index >= blocks_in(bank))
        return code_out_of_range;
    const auto& source = window_open() ? working_[bank] : stored_[bank];
    std::copy_n(source.begin() + index * block_size, block_size, out.begin());
    return code_ok;
}

std::uint8_t settings_memory::write(std::uint8_t bank, std::uint16_t index, const block& data) {
    if (!window_open())
        return code_not_waiting;
    if (index >= blocks_in(bank))
        return code_out_of_range;
    std::copy(data.begin(), data.end(), working_[bank].begin() + index * block_size);
    return code_ok;
}

bool settings_memory::store(std::uint8_t bank, const std::vector<std::uint8_t>& bytes) {
    const std::uint16_t key = pin();
    if (unlock(key) != code_ok)
        return false;
    for (std::uint16_t index = 0; index * block_size < bytes.size(); ++index) {
        block data{};
        std::copy_n(bytes.begin() + index * block_size,
                    std::min(block_size, bytes.size() - index * block_size), data.begin());
        if (write(bank, index, data) != code_ok)
            return false;
    }
    return commit(key) == code_ok;
}

std::uint16_t settings_memory::pin() const {
    return static_cast<std::uint16_t>(stored_[0][pin_offset] | (stored_[0][pin_offset + 1] << 8));
}

void settings_memory::set_pin(std::uint16_t pin) {
    stored_[0][pin_offset] = static_cast<std::uint8_t>(pin);
    stored_[0][pin_offset + 1] = static_cast<std::uint8_t>(pin >> 8);
    if (!deadline_)
        working_ = stored_;
}

settings_memory::block settings_memory::stored_block(std::uint8_t bank, std::uint16_t index) const {
    block out{};
    std::copy_n(stored_.at(bank).begin() + index * block_size, block_size, out.begin());
    return out;
}

} // namespace kvsim
