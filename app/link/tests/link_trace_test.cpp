// The direct link's frames in a capture, read back by tshark with the dissector.
#include "KvLinkTrace.h"
#include "KvReaderConfigBase.h"

#include "face_terminal.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"
#include "tshark_fields.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using rows = std::vector<std::vector<std::string>>;

// Fixture: a serial reader at address 2 whose settings hold PIN 0x1234, the PIN ReadConfiguration
// sends.
class LinkTrace : public ::testing::Test {
protected:
    LinkTrace() {
        bus.attach(2);
        link.SetConType(TConType::CtCom);
        link.SethidSerial(QString::fromStdString(pty->path()));
        link.SetComAdr(2);
        auto hold = bus.hold();
        bus.reader(2).state().settings.set_pin(0x1234);
    }
    // The constructor runs before SetUp, so the fixture is built even when the test is then
    // skipped.
    void SetUp() override {
        if (kv::testing::tshark_path().empty())
            GTEST_SKIP() << "tshark is not installed";
    }
    // Stops the trace even when an assertion ended the test early, so no capture stays open into
    // the next test.
    void TearDown() override { KvStopFrameTrace(); }

    // The configuration read of the window: identification, PIN, both areas block by block.
    bool ReadConfiguration() {
        THidBlock answer;
        // Room for nine blocks: four of area 0, then five of area 1 placed right after them.
        std::vector<std::uint8_t> blocks(9 * KvBlockDataSize);
        // && stops at the first failed step, so false means the sequence broke off there.
        return link.RdrSendCmd(KvCmd::Identify, answer) && link.RdrSendPin(TpinType::PinRead, 0x1234) &&
               link.RdrReadBlockAny(blocks.data(), 0, 0, 4) &&
               link.RdrReadBlockAny(blocks.data() + 4 * KvBlockDataSize, 1, 0, 5);
    }

    kvsim::simulated_bus bus;
    std::unique_ptr<kvsim::pty_reader> pty = std::make_unique<kvsim::pty_reader>(bus);
    TKvReaderConfigBase link;
};

TEST_F(LinkTrace, ConfigurationReadOverComWithThePinMasked) {
    const std::string capture = kv::testing::scratch_capture("link-read.pcapng");
    KvStartFrameTrace(capture, false);
    ASSERT_TRUE(ReadConfiguration());
    KvStopFrameTrace();

    const auto table = kv::testing::tshark_rows(
        capture, {"frame.interface_name", "kvbus.transport", "kvbus.direction", "kvbus.bus_address",
                  "kvbus.command", "kvbus.status", "kvbus.settings.bank", "kvbus.settings.block"});
    // 11 requests (identification, PIN, 4 and 5 blocks), each with its answer: 22 rows.
    ASSERT_EQ(table.size(), 22u);
    rows requests;
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = table[i];
        EXPECT_EQ(row[0], pty->path());
        EXPECT_EQ(row[1], "1");
        // Even rows must be requests and odd rows answers, so every request is followed directly
        // by its answer.
        EXPECT_EQ(row[2], i % 2 == 0 ? "to reader" : "from reader");
        EXPECT_EQ(row[3], "2");
        EXPECT_EQ(row[5], "accepted");
        // Only requests are kept, as command, area and block, to compare with the expected order.
        if (i % 2 == 0)
            requests.push_back({row[4], row[6], row[7]});
    }
    rows expected = {{"get_info_ext", "", ""}, {"settings_access", "", ""}};
    for (int block = 0; block < 4; ++block)
        expected.push_back({"read_settings_block", "0", std::to_string(block)});
    for (int block = 0; block < 5; ++block)
        expected.push_back({"read_settings_block", "1", std::to_string(block)});
    EXPECT_EQ(requests, expected);

    // The PIN request shows pin 0 and the masked flag, even though 0x1234 was sent.
    EXPECT_EQ(
        kv::testing::tshark_rows(capture, {"kvbus.settings.mode", "kvbus.settings.pin", "kvbus.masked"},
                                 "kvbus.command == \"settings_access\" && kvbus.direction == \"to reader\""),
        (rows{{"0", "0", "1"}}));
}

TEST_F(LinkTrace, CorruptAnswerIsMarkedRejected) {
    const std::string capture = kv::testing::scratch_capture("link-corrupt.pcapng");
    {
        auto hold = bus.hold();
        bus.reader(2).faults().corrupt_frame_crc = true;
    }
    KvStartFrameTrace(capture, true);
    THidBlock answer;
    EXPECT_FALSE(link.RdrSendCmd(KvCmd::Identify, answer));
    KvStopFrameTrace();
    EXPECT_EQ(
        kv::testing::tshark_rows(capture, {"kvbus.direction", "kvbus.status", "kvbus.frame_crc_check"}),
        (rows{{"to reader", "accepted", "valid"}, {"from reader", "rejected: bad frame CRC", "invalid"}}));
}

// Through a face terminal the frames are on the terminal's interface; its password is in none.
TEST(LinkTraceFace, FramesOnTheTerminalsInterface) {
    // This test has no fixture, so it repeats the skip check itself.
    if (kv::testing::tshark_path().empty())
        GTEST_SKIP() << "tshark is not installed";
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::face_terminal terminal;
    terminal.set_password(QStringLiteral("40617395"));
    // Each frame the terminal receives is answered by the bus under its hold.
    terminal.set_send_data_handler([&bus](const std::vector<std::uint8_t>& frame) {
        auto hold = bus.hold();
        return bus.respond(frame);
    });
    ASSERT_TRUE(terminal.listen());
    TKvReaderConfigBase link;
    link.SetDrviverIp(terminal.address());
    link.SetDrviverPass(QStringLiteral("40617395"));
    link.SetConType(TConType::CtIP);
    link.Waits().BeforeStartReadMs = 0;

    const std::string capture = kv::testing::scratch_capture("link-face.pcapng");
    KvStartFrameTrace(capture, false);
    THidBlock answer;
    ASSERT_TRUE(link.RdrSendCmd(KvCmd::Identify, answer));
    // Its result is not checked; only its rows in the trace matter.
    link.RdrSendPin(TpinType::PinRead, 0x4061);
    KvStopFrameTrace();

    const std::string address = link.DrviverIp().toStdString(); // the host, as the window shows it
    EXPECT_EQ(kv::testing::tshark_rows(capture, {"frame.interface_name", "kvbus.transport", "kvbus.direction",
                                                 "kvbus.command", "kvbus.settings.pin"}),
              (rows{{address, "3", "to reader", "get_info_ext", ""},
                    {address, "3", "from reader", "get_info_ext", ""},
                    {address, "3", "to reader", "settings_access", "0"},
                    {address, "3", "from reader", "settings_access", ""}}));
    // The raw capture file is searched, so the password must be absent from every byte, not only
    // from the dissected fields.
    std::ifstream file(capture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("40617395"), std::string::npos);
}

} // namespace
