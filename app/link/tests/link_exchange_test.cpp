// Exchanges of the direct link with simulated readers over each connection kind.
#include "KvReaderConfigBase.h"

#include "communication/tests/fake_device_tree.h"
#include "face_terminal.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

using kvsim::simulated_bus;

// Serial reported by readers attached without an explicit identity; AnotherPortNameReopensThePort
// gives its second reader a different one so the two ports can be told apart.
constexpr std::uint32_t kSerial = 0x00A1B2C3;

// Reads the four serial bytes at KvIdentifyDataOffset of an identification answer; memcpy avoids
// an unaligned read and keeps the host's byte order.
std::uint32_t SerialIn(const THidBlock& answer) {
    std::uint32_t serial = 0;
    std::memcpy(&serial, answer.data() + KvIdentifyDataOffset, sizeof serial);
    return serial;
}

// Fixture for the serial link: one simulated reader at bus address 2, reached through a
// pseudo-terminal whose path the link takes as its port name.
class ComLink : public ::testing::Test {
protected:
    ComLink() {
        bus.attach(2);
        link.SetConType(TConType::CtCom);
        link.SethidSerial(QString::fromStdString(pty->path()));
        link.SetComAdr(2);
    }
    kvsim::simulated_reader& reader() { return bus.reader(2); }

    // bus is declared before pty because pty is built from it; members are destroyed in reverse
    // order, so link goes first, then the pseudo-terminal, then the bus.
    simulated_bus bus;
    std::unique_ptr<kvsim::pty_reader> pty = std::make_unique<kvsim::pty_reader>(bus);
    TKvReaderConfigBase link;
};

TEST_F(ComLink, IdentificationAtBusAddressTwo) {
    THidBlock answer;
    // 16 bytes: header and length byte, the 12 payload bytes that answer[1] announces, then the
    // payload CRC and the frame CRC.
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    // Compare 0x0F in UsbLink, where the same command goes to a reader at address 0.
    EXPECT_EQ(answer[0], 0x4F);
    EXPECT_EQ(answer[1], 12);
    EXPECT_EQ(SerialIn(answer), kSerial);
    EXPECT_TRUE(link.RdrSendCmd(KvCmd::Identify, answer));
    // Both exchanges reached the reader, so RdrSendCmd sends its own request and does not reuse
    // the earlier answer.
    EXPECT_EQ(reader().commands_seen(), (std::vector<std::uint8_t>{KvCmd::Identify, KvCmd::Identify}));
    // After a good exchange the port stays open.
    ASSERT_NE(link.ComDev(), nullptr);
    EXPECT_TRUE(link.ComDev()->is_open());
}

TEST_F(ComLink, NoReaderAtTheAddress) {
    // Nothing is attached at address 1, and the reader at address 2 must not take the frame, so
    // its command log stays empty.
    link.SetComAdr(1);
    THidBlock answer;
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    EXPECT_TRUE(reader().commands_seen().empty());
}

// Faults of the reader: every one makes the exchange fail, none throws.
TEST_F(ComLink, FaultyAnswersAreRefused) {
    const struct {
        const char* name;
        void (*set)(kvsim::reader_faults&);
    } faults[] = {
        {"silent", [](kvsim::reader_faults& f) { f.silent = true; }},
        {"corrupt frame CRC", [](kvsim::reader_faults& f) { f.corrupt_frame_crc = true; }},
        {"half frame", [](kvsim::reader_faults& f) { f.half_frame = true; }},
        {"other command first", [](kvsim::reader_faults& f) { f.other_command_first = true; }},
        {"too late", [](kvsim::reader_faults& f) { f.late_ms = 1500; }},
    };
    // Each pass clears every fault before setting its own, so faults never pile up from one pass
    // to the next.
    for (const auto& fault : faults) {
        {
            // The hold lasts only for the fault change and is released before the exchange starts.
            auto hold = bus.hold();
            reader().faults() = {};
            fault.set(reader().faults());
        }
        THidBlock answer;
        EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1) << fault.name;
    }
    {
        auto hold = bus.hold();
        reader().faults() = {};
    }
    // The line recovers for the next exchange once the reader behaves.
    THidBlock answer;
    // Clearing the faults alone brings back a 16-byte answer, so none of the failed exchanges left
    // anything on the line to spoil the next one.
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
}

TEST_F(ComLink, AnswerEndsTheExchangeAndASecondOneAnswersNothingLater) {
    {
        auto hold = bus.hold();
        // The reader now sends every answer twice.
        reader().faults().reply_twice = true;
    }
    THidBlock answer;
    // Well inside the port's 300 ms gap rule: the frame's length ends the exchange.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    // Finishing under 250 ms shows the link stopped at the announced frame length instead of
    // waiting for the line to fall quiet.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(SerialIn(answer), kSerial);
    {
        auto hold = bus.hold();
        reader().faults() = {};
        // The reader now stays silent, so a -1 with NoAnswer below proves the duplicate reply was
        // dropped rather than taken as this exchange's answer.
        reader().faults().silent = true;
    }
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    EXPECT_EQ(link.LastLinkError().Kind, TKvLinkErrorKind::NoAnswer);
}

TEST_F(ComLink, ErrorAnswerIsRefused) {
    THidBlock answer;
    // Even with the -1, the buffer keeps the reply the reader sent, which the next check reads.
    EXPECT_EQ(link.RdrTransceive(0x1E, {}, answer), -1); // unknown to the reader
    EXPECT_EQ(answer[0], 0xDE);                          // it did answer, with the error bit
}

TEST_F(ComLink, AnotherPortNameReopensThePort) {
    // A second bus and pseudo-terminal whose reader has serial 0x11223344, so the answer shows
    // which port the link used.
    simulated_bus otherBus;
    kvsim::reader_identity identity;
    identity.serial = 0x11223344;
    otherBus.attach(2, identity);
    kvsim::pty_reader otherPty(otherBus);

    THidBlock answer;
    ASSERT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    EXPECT_EQ(SerialIn(answer), kSerial);
    // Changing the port name alone, with no CloseDev, makes the next exchange open the new port.
    link.SethidSerial(QString::fromStdString(otherPty.path()));
    ASSERT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    EXPECT_EQ(SerialIn(answer), 0x11223344u);
    EXPECT_EQ(link.ComDev()->name(), otherPty.path());
}

TEST_F(ComLink, CloseDevClosesAndTheNextExchangeReopens) {
    THidBlock answer;
    ASSERT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    EXPECT_EQ(link.CloseDev(), TError::KvOk);
    // ComDev() still returns the closed port object, not null.
    EXPECT_FALSE(link.ComDev()->is_open());
    // The next exchange opens the port again without any explicit open call.
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
}

TEST_F(ComLink, UnpluggedOrMissingPortFails) {
    THidBlock answer;
    ASSERT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    // The port that was open fails once the adapter is gone.
    pty->unplug();
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    // A path that does not exist and an empty name fail the same way.
    link.SethidSerial(QStringLiteral("/dev/kv-no-such-port"));
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    link.SethidSerial(QString());
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
}

// A reader behind a fake hidraw node whose device is a pseudo-terminal carrying reports.
// Block runs: a failure part-way leaves the caller's buffer as it was; a refused write stops
// the run; an empty run is refused without traffic.
TEST_F(ComLink, BlockRunsStopAtTheFirstFailure) {
    // Four blocks of 0xAA, so any byte written by a failed run would show in the count below.
    std::uint8_t buffer[4 * KvBlockDataSize];
    std::memset(buffer, 0xAA, sizeof buffer);
    // Area 0, blocks 2 to 4: blocks 2 and 3 exist, block 4 does not.
    EXPECT_FALSE(link.RdrReadBlockAny(buffer, 0, 2, 3)); // block 4 is beyond the settings area
    // Every byte is still 0xAA, so blocks 2 and 3 were not copied out even though they could be
    // read.
    EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), 0xAA), static_cast<long>(sizeof buffer));
    // A run of zero blocks is refused.
    EXPECT_FALSE(link.RdrReadBlockAny(buffer, 0, 0, 0));
    // Blocks 0 to 3 are the whole of area 0.
    EXPECT_TRUE(link.RdrReadBlockAny(buffer, 0, 0, 4));
    EXPECT_EQ(buffer[2], 26); // factory Wiegand length
    EXPECT_EQ(buffer[1], 2);  // the reader's own bus address

    TBlockData blocks[3];
    // Blocks filled with 0x10, 0x11 and 0x12, so each logged request shows whose data it carried.
    for (int j = 0; j < 3; ++j)
        blocks[j].fill(static_cast<std::uint8_t>(0x10 + j));
    // An empty write run is refused before any traffic.
    EXPECT_FALSE(link.RdrWriteBlockAny(blocks, 1, 0, 0, false));
    // The PIN request must pass; the request log is then cleared so it holds only the writes.
    ASSERT_TRUE(link.RdrSendPin(TpinType::PinRead, 0));
    {
        auto hold = bus.hold();
        reader().state().requests.clear();
    }
    // Area 1, blocks 2 to 4, in order.
    EXPECT_TRUE(link.RdrWriteBlockAny(blocks, 1, 2, 3, false));
    // With the last argument true the run starts from its last block: only block 5 with
    // blocks[2]'s 0x12 goes out, is refused, and nothing follows.
    EXPECT_FALSE(link.RdrWriteBlockAny(blocks, 1, 3, 3, true)); // block 5 does not exist: refused first
    auto hold = bus.hold();
    const auto& requests = reader().state().requests;
    // Three requests from the first run and one from the second.
    ASSERT_EQ(requests.size(), 4u);
    for (int j = 0; j < 3; ++j) {
        // In each logged payload byte 1 is the block number and byte 3 the first data byte.
        EXPECT_EQ(requests[j].second[1], 2 + j);
        EXPECT_EQ(requests[j].second[3], 0x10 + j);
    }
    EXPECT_EQ(requests[3].second[1], 5);
    EXPECT_EQ(requests[3].second[3], 0x12);
}

// Fixture for the USB link: a reader at address 0 behind a fake hidraw node whose target is a
// pseudo-terminal carrying HID reports; the link opens the node path the fake tree returns.
class UsbLink : public ::testing::Test {
protected:
    UsbLink() {
        bus.attach(0);
        communication::testing::fake_hid_node node;
        node.node_target = line.path();
        link.SetConType(TConType::CtUsb);
        link.SethidSerial(QString::fromStdString(tree.add_hidraw(node)));
        // Each report read waits up to 1000 ms; SilentReaderIsAskedThreeTimes lowers this.
        link.Waits().HidReadMs = 1000;
    }
    const std::vector<std::uint8_t>& commands() { return bus.reader(0).commands_seen(); }

    // tree and bus come before line and link so the node and the bus outlive everything built on
    // them.
    communication::testing::fake_device_tree tree;
    simulated_bus bus;
    kvsim::pty_reader line{bus, kvsim::pty_reader::framing::hid_reports};
    TKvReaderConfigBase link;
};

TEST_F(UsbLink, IdentificationInOneReport) {
    THidBlock answer;
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    EXPECT_EQ(answer[0], 0x0F);
    EXPECT_EQ(SerialIn(answer), kSerial);
    // Request and answer each fit in one report, so the reader saw a single command.
    EXPECT_EQ(commands().size(), 1u);
    ASSERT_NE(link.HidDev(), nullptr);
    EXPECT_TRUE(link.HidDev()->is_open());
    // CloseDev closes the HID device, while HidDev() still returns the object.
    EXPECT_EQ(link.CloseDev(), TError::KvOk);
    EXPECT_FALSE(link.HidDev()->is_open());
}

// A reader that stays silent is asked three times in all, then the exchange fails.
TEST_F(UsbLink, SilentReaderIsAskedThreeTimes) {
    // 200 ms per try keeps the three tries short.
    link.Waits().HidReadMs = 200;
    {
        auto hold = bus.hold();
        bus.reader(0).faults().silent = true;
    }
    THidBlock answer;
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    auto hold = bus.hold();
    EXPECT_EQ(commands().size(), 3u);
}

TEST_F(UsbLink, CorruptAnswerIsNotRetried) {
    {
        auto hold = bus.hold();
        bus.reader(0).faults().corrupt_frame_crc = true;
    }
    THidBlock answer;
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    auto hold = bus.hold();
    // A corrupt answer fails at once: only the first request reached the reader.
    EXPECT_EQ(commands().size(), 1u);
}

// Fixture for the IP link: a face terminal listening locally with a password, passing its sendData
// frames to a bus with a reader at address 0; the link gets the terminal's address and the same
// password.
class IpLink : public ::testing::Test {
protected:
    IpLink() {
        bus.attach(0);
        terminal.set_password(QStringLiteral("40617395"));
        terminal.set_send_data_line(bus);
        EXPECT_TRUE(terminal.listen());
        link.SetDrviverIp(terminal.address());
        link.SetDrviverPass(QStringLiteral("40617395"));
        link.SetConType(TConType::CtIP);
        // No wait before the terminal starts reading.
        link.Waits().BeforeStartReadMs = 0;
    }

    simulated_bus bus;
    kvsim::face_terminal terminal;
    TKvReaderConfigBase link;
};

TEST_F(IpLink, FramesGoThroughTheTerminalWithAddressZero) {
    // Address 3 is set, yet after the exchange ComAdr reads 0: over the terminal the link uses
    // address 0.
    link.SetComAdr(3);
    THidBlock answer;
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), 16);
    EXPECT_EQ(SerialIn(answer), kSerial);
    EXPECT_EQ(link.ComAdr(), 0);
    EXPECT_EQ(terminal.last_request().path, QStringLiteral("/device/sendData"));
}

TEST_F(IpLink, SilentReaderOrRefusingTerminalFails) {
    {
        auto hold = bus.hold();
        bus.reader(0).faults().silent = true;
    }
    THidBlock answer;
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    {
        auto hold = bus.hold();
        bus.reader(0).faults() = {};
    }
    // The reader behaves again; now the terminal itself answers sendData with an internal error.
    terminal.set_fault(kvsim::face_fault::internal_error_json, QStringLiteral("/device/sendData"));
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
}

TEST_F(IpLink, CloseDevResumesTheTerminalsCardReading) {
    // Emptied first so that the requests seen below come from CloseDev alone.
    terminal.clear_requests();
    EXPECT_EQ(link.CloseDev(), TError::KvOk);
    ASSERT_FALSE(terminal.requests().empty());
    EXPECT_EQ(terminal.last_request().path, QStringLiteral("/device/startReadCardNo"));
}

} // namespace
