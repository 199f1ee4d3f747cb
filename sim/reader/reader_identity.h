// What a simulated reader answers to the identification request.
#pragma once

#include <cstdint>

namespace kvsim {

struct reader_identity {
    std::uint32_t serial = 0x00A1B2C3;
    std::uint16_t firmware = 0x030F; // 3.15
    std::uint8_t hardware = 2;       // passed through as firmwareUpdateLock
    std::uint8_t device_type = 8;
    std::uint32_t capabilities = 0x0000001F;
};

} // namespace kvsim
