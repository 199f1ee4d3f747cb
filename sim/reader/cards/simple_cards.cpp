#include "reader/cards/simple_cards.h"

namespace kvsim::cards {

namespace {

constexpr std::uint8_t get_version = 0x60;
constexpr std::uint8_t additional_frame = 0xAF;
constexpr std::uint8_t illegal_command = 0x1C;

} // namespace

std::optional<std::vector<std::uint8_t>> desfire::exchange(const std::vector<std::uint8_t>& command) {
    if (!layer4_active() || command.empty())
        return std::nullopt;
    if (command[0] == get_version)
        return std::vector<std::uint8_t>{additional_frame, 0x04, 0x01, 0x01, 0x01, 0x00, 0x18, 0x05};
    return std::vector<std::uint8_t>{illegal_command};
}

} // namespace kvsim::cards
