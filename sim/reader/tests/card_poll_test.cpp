#include <gtest/gtest.h>

#include "reader/cards/mifare_classic.h"
#include "reader/reader_commands.h"
#include "reader/simulated_bus.h"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes feed(kvsim::simulated_bus& bus, const bytes& in) {
    return bus.feed(in.data(), in.size()).bytes;
}

TEST(CardPoll, TwoRawBytesAreAnsweredByTheAddressedReader) {
    kvsim::simulated_bus bus;
    auto& reader = bus.attach(3);
    EXPECT_EQ(feed(bus, {0x03, 0x0C}), bytes{0x00});
    {
        auto hold = bus.hold();
        reader.state().place(std::make_shared<kvsim::cards::mifare_classic>(
            kvsim::cards::mifare_classic::size::one_k, bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    }
    EXPECT_EQ(feed(bus, {0x03, 0x0C}), (bytes{9, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0}));
    EXPECT_TRUE(feed(bus, {0x00, 0x0F}).empty()) << "nobody at address 0";
    EXPECT_FALSE(bus.has_partial());
    EXPECT_EQ(reader.state().card_polls, 2u);
    reader.state().cards_mask = 0x3F;
    EXPECT_EQ(feed(bus, {0x03, 0x0C}), bytes{0x00}) << "MIFARE masked off";
}

TEST(CardPoll, OnlyTheExactPairIsAPoll) {
    EXPECT_TRUE(kvsim::is_card_poll({0x01, 0x0E}));
    EXPECT_FALSE(kvsim::is_card_poll({0x01, 0x0F}));
    EXPECT_FALSE(kvsim::is_card_poll({0x04, 0x0B}));
    EXPECT_FALSE(kvsim::is_card_poll({0x22, 0x00}));
}

} // namespace
