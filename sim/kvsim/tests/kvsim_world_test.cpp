#include "kvsim_world.h"

#include "rbus/rbus_codec.h"
#include "reader/cards/mifare_plus.h"
#include "reader/reader_peripherals.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(KvsimWorld, ReadersAreEquippedAsAsked) {
    const auto parsed = kvsim::parse_options({"--readers", "3", "--model", "20", "--firmware", "3.13",
                                              "--serial", "00000010", "--card", "plus-4k", "--level", "3",
                                              "--boot", "--fault", "late=40", "--fault", "half-frame"});
    ASSERT_EQ(parsed.error, "");
    kvsim::world sim(parsed.opts);
    auto hold = sim.line_bus().hold();
    for (std::uint8_t address = 0; address < 3; ++address) {
        SCOPED_TRACE(int(address));
        auto& reader = sim.line_bus().reader(address);
        EXPECT_EQ(reader.identity().serial, 0x10u + address);
        EXPECT_EQ(reader.identity().device_type, 20);
        EXPECT_EQ(reader.identity().firmware, 0x030D);
        EXPECT_EQ(reader.faults().late_ms, 40u);
        EXPECT_TRUE(reader.faults().half_frame);
        EXPECT_FALSE(reader.faults().silent);
        EXPECT_TRUE(kvsim::peripherals_of(reader).boot.in_boot);
        EXPECT_TRUE(kvsim::peripherals_of(reader).boot.conflict_as_error)
            << "answers as the program's readers do";
        auto* card = dynamic_cast<kvsim::cards::mifare_plus*>(reader.state().card.get());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->level(), 3);
        EXPECT_EQ(card->uid(), (std::vector<std::uint8_t>{0x1A, 0x2B, 0x3C, 0x4D}));
    }
    EXPECT_ANY_THROW(sim.line_bus().reader(3));
    EXPECT_EQ(sim.line_path().rfind("/dev/pts/", 0), 0u);
}

// Every line has its own pseudo-terminal and its own readers; serial numbers never repeat across
// the site, and a fault named by line and address reaches that reader alone.
TEST(KvsimWorld, LinesHaveDistinctReadersAndFaultsByAddress) {
    const auto parsed =
        kvsim::parse_options({"--lines", "3", "--readers", "2", "--serial", "00000100", "--fault", "late=5",
                              "--fault", "2:1=silent", "--fault", "3:0=refuse-write"});
    ASSERT_EQ(parsed.error, "");
    kvsim::world sim(parsed.opts);
    ASSERT_EQ(sim.line_count(), 3);
    std::set<std::string> paths;
    std::set<std::uint32_t> serials;
    for (int line = 0; line < 3; ++line) {
        paths.insert(sim.line_path(line));
        auto hold = sim.line_bus(line).hold();
        EXPECT_ANY_THROW(sim.line_bus(line).reader(2));
        for (std::uint8_t address = 0; address < 2; ++address) {
            SCOPED_TRACE(testing::Message() << "line " << line + 1 << " address " << int(address));
            auto& reader = sim.line_bus(line).reader(address);
            serials.insert(reader.identity().serial);
            EXPECT_EQ(reader.faults().late_ms, 5u);
            EXPECT_EQ(reader.faults().silent, line == 1 && address == 1);
            EXPECT_EQ(reader.faults().refuse_write, line == 2 && address == 0);
        }
    }
    EXPECT_EQ(paths.size(), 3u);
    auto hold = sim.face_bus().hold();
    serials.insert(sim.face_bus().reader(0).identity().serial);
    EXPECT_EQ(serials, (std::set<std::uint32_t>{0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106}));
}

// A reader put in its boot loader by a fault answers as a boot loader alone, as a real one whose
// application does not run; an image that names its version, loaded whole, becomes its firmware.
TEST(KvsimWorld, AReaderInItsBootLoaderAnswersAsABootLoaderOnly) {
    const auto parsed = kvsim::parse_options({"--readers", "2", "--fault", "1:1=boot"});
    ASSERT_EQ(parsed.error, "");
    kvsim::world sim(parsed.opts);
    auto hold = sim.line_bus().hold();
    auto& app = sim.line_bus().reader(0);
    auto& boot = sim.line_bus().reader(1);
    EXPECT_FALSE(kvsim::peripherals_of(app).boot.in_boot);
    EXPECT_TRUE(kvsim::peripherals_of(boot).boot.in_boot);
    const auto ask = [](kvsim::simulated_reader& reader, std::uint8_t command,
                        std::vector<std::uint8_t> data) {
        const auto header = static_cast<std::uint8_t>(reader.address() << 5 | command);
        auto wire =
            reader.handle_frame(kv::rbus::encode(kv::rbus::rbus_message::from_header(header, data), nullptr));
        return kv::rbus::decode(wire.data(), wire.size(), nullptr);
    };
    constexpr std::uint8_t identify = 15;
    EXPECT_FALSE(ask(app, identify, {}).is_error());
    const auto refused = ask(boot, identify, {});
    EXPECT_TRUE(refused.is_error());
    EXPECT_EQ(refused.data(), (std::vector<std::uint8_t>{0x08})) << "unknown command";
    EXPECT_FALSE(ask(boot, 12, {}).is_error()) << "the boot loader's own commands are answered";

    // A short block ends the image; leaving the boot loader runs the firmware it named.
    EXPECT_FALSE(ask(boot, 11, {0, 0, 'K', 'V', 'F', 'W', 3, 16, 0xAA}).is_error());
    EXPECT_FALSE(ask(boot, 14, {}).is_error());
    EXPECT_FALSE(kvsim::peripherals_of(boot).boot.in_boot);
    EXPECT_EQ(boot.identity().firmware, 0x0310);
    EXPECT_FALSE(ask(boot, identify, {}).is_error());
}

// Each family is the card it names, told apart as a reader tells cards apart: by SAK.
TEST(KvsimWorld, EveryCardFamilyIsMade) {
    EXPECT_EQ(kvsim::make_card(kvsim::card_family::none, 1, {1, 2, 3, 4}), nullptr);
    const struct {
        kvsim::card_family family;
        int level;
        std::uint8_t sak;
    } cases[] = {{kvsim::card_family::classic_mini, 1, 0x09}, {kvsim::card_family::classic_1k, 1, 0x08},
                 {kvsim::card_family::classic_4k, 1, 0x18},   {kvsim::card_family::plus_2k, 1, 0x08},
                 {kvsim::card_family::plus_4k, 1, 0x18},      {kvsim::card_family::plus_4k, 3, 0x20},
                 {kvsim::card_family::ultralight, 1, 0x00},   {kvsim::card_family::desfire, 1, 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.family));
        const auto card = kvsim::make_card(c.family, c.level, {1, 2, 3, 4});
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->sak(), c.sak);
    }
}

} // namespace
