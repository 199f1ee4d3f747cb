// What `kvcfg read` prints, `kvcfg write` takes back without changing a bit of the reader's
// memory, whatever the reader holds: held to it over many random settings and profile blocks.
#include "KvCliRoundTrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

// KV_PROPERTY_SEED replays a failure; the seed is printed with it.
std::uint32_t Seed() {
    const char* given = std::getenv("KV_PROPERTY_SEED");
    return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0)) : 0x6B766366u;
}

// Random bytes; profile slots get headers that mark them in use more often than chance would,
// so that every profile type is decoded and printed.
TKvCliReaderBlocks RandomBlocks(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    TKvCliReaderBlocks blocks{};
    auto* settings = reinterpret_cast<std::uint8_t*>(&blocks.settings);
    for (std::size_t i = 0; i < sizeof blocks.settings; ++i)
        settings[i] = static_cast<std::uint8_t>(byte(random));
    for (auto& slot : blocks.profiles.ProfConfigs) {
        for (auto& b : slot)
            b = static_cast<std::uint8_t>(byte(random));
        if (byte(random) < 160)
            slot[1] |= 0x80;
    }
    return blocks;
}

TEST(CliRoundTrip, ReadThenWriteChangesNoBitOfRandomMemory) {
    const std::uint32_t seed = Seed();
    std::mt19937 random(seed);
    constexpr int Cases = 1000;
    for (int n = 0; n < Cases; ++n) {
        const TKvCliReaderBlocks held = RandomBlocks(random);
        const QString fault = KvCliRoundTripFault(held);
        ASSERT_TRUE(fault.isEmpty()) << "seed " << seed << " case " << n << ": " << fault.toStdString();
    }
}

} // namespace
