#include <gtest/gtest.h>

#include "reader/line_commands.h"

namespace {

using bytes = std::vector<std::uint8_t>;

TEST(LineCommands, CardsArePlacedAndTakenAway) {
    kvsim::simulated_bus bus;
    auto& state = bus.attach(2).state();
    EXPECT_EQ(kvsim::run_line_command(bus, "card 2 classic-1k"), "ok");
    ASSERT_NE(state.card, nullptr);
    EXPECT_EQ(state.card->uid(), (bytes{0x1A, 0x2B, 0x3C, 0x4D}));
    EXPECT_TRUE(state.card->has_sector_memory());
    EXPECT_EQ(kvsim::run_line_command(bus, "card 2 desfire 04A1B2C3D4E5F6"), "ok");
    EXPECT_EQ(state.card->uid(), (bytes{0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}));
    EXPECT_FALSE(state.card->has_sector_memory());
    EXPECT_EQ(kvsim::run_line_command(bus, "card 2 none"), "ok");
    EXPECT_EQ(state.card, nullptr);
}

TEST(LineCommands, PinsAreSet) {
    kvsim::simulated_bus bus;
    auto& reader = bus.attach(0);
    EXPECT_EQ(kvsim::run_line_command(bus, "pins 0 13"), "ok");
    EXPECT_EQ(reader.pin_states(), 13);
}

TEST(LineCommands, BadCommandsChangeNothing) {
    kvsim::simulated_bus bus;
    auto& reader = bus.attach(1);
    reader.pin_states() = 7;
    const char* refused[] = {"",
                             "lift 1",
                             "card 4 classic-1k",
                             "card 0 classic-1k",
                             "card 1 floppy",
                             "card 1 classic-1k 1A2B3C",
                             "card 1 classic-1k 1A2B3CZZ",
                             "card 1 none 1A2B3C4D",
                             "pins 1 256",
                             "pins 1 -1",
                             "pins 1 3 4"};
    for (const char* line : refused) {
        EXPECT_EQ(kvsim::run_line_command(bus, line).rfind("error: ", 0), 0u) << line;
        EXPECT_EQ(reader.state().card, nullptr) << line;
        EXPECT_EQ(reader.pin_states(), 7) << line;
    }
}

} // namespace
