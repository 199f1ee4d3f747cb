// CRC-8/MAXIM (Dallas 1-Wire): reflected polynomial 0x8C, initial 0, no final XOR.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::rbus {

std::uint8_t crc8_update(std::uint8_t crc, std::uint8_t byte) noexcept;
std::uint8_t crc8(const std::uint8_t* data, std::size_t length) noexcept;

} // namespace kv::rbus
