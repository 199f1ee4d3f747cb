#include "rbus/crc8.h"

#include <array>

namespace kv::rbus {
namespace {

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        auto crc = static_cast<std::uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8Cu)
                             : static_cast<std::uint8_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto crc_table = make_table();
static_assert(crc_table[1] == 0x5E && crc_table[2] == 0xBC);

} // namespace

std::uint8_t crc8_update(std::uint8_t crc, std::uint8_t byte) noexcept {
    return crc_table[crc ^ byte];
}

std::uint8_t crc8(const std::uint8_t* data, std::size_t length) noexcept {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = crc_table[crc ^ data[i]];
    return crc;
}

} // namespace kv::rbus
