// Every failure of the direct link leaves its reason, kind and text, where it happened.
#include "KvReaderConfigBase.h"

#include "communication/tests/fake_device_tree.h"
#include "communication/tests/pty_pair.h"
#include "face_terminal.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using enum TKvLinkErrorKind;

// A command the reader refuses without the payload it needs.
constexpr std::uint8_t kRefusedCommand = 0x1E;

// Fixture for the reason tests: a serial link to a simulated reader at address 2 through a
// pseudo-terminal.
class LinkReasons : public ::testing::Test {
protected:
    LinkReasons() {
        bus.attach(2);
        link.SetConType(TConType::CtCom);
        link.SethidSerial(Pty());
        link.SetComAdr(2);
    }
    QString Pty() const { return QString::fromStdString(pty->path()); }
    // Clears all faults, then applies set, under the bus hold, so each case starts from a reader
    // carrying only its own fault.
    void SetFaults(const std::function<void(kvsim::reader_faults&)>& set) {
        auto hold = bus.hold();
        bus.reader(2).faults() = {};
        set(bus.reader(2).faults());
    }
    // Returns the answer length, 16 on success, or -1.
    int Identify() {
        THidBlock answer;
        return link.RdrTransceive(KvCmd::Identify, {}, answer);
    }

    kvsim::simulated_bus bus;
    std::unique_ptr<kvsim::pty_reader> pty = std::make_unique<kvsim::pty_reader>(bus);
    TKvReaderConfigBase link;
};

} // namespace

TEST_F(LinkReasons, SerialLineFailuresAreToldApart) {
    // Prefix of every message about the reader's answers, naming the port and the address.
    const QString reader = "the reader at " + Pty() + " address 2";
    const struct {
        const char* name;
        QString port;
        std::function<void(kvsim::reader_faults&)> fault;
        std::uint8_t command;
        TKvLinkErrorKind kind;
        QString text;
    } cases[] = {
        {"no such port",
         "/dev/kv-no-such-port",
         {},
         KvCmd::Identify,
         CannotOpen,
         "cannot open /dev/kv-no-such-port: no such file"},
        {"bare name under /dev",
         "kv-no-such-port",
         {},
         KvCmd::Identify,
         CannotOpen,
         "cannot open /dev/kv-no-such-port: no such file"},
        {"not a serial port",
         "/dev/null",
         {},
         KvCmd::Identify,
         CannotOpen,
         "cannot open /dev/null: not a serial port"},
        {"no port", "", {}, KvCmd::Identify, CannotOpen, "no port given"},
        {"silent", Pty(), [](auto& f) { f.silent = true; }, KvCmd::Identify, NoAnswer,
         reader + " does not answer"},
        {"corrupt CRC", Pty(), [](auto& f) { f.corrupt_frame_crc = true; }, KvCmd::Identify, BadAnswer,
         reader + " sent a corrupt answer (CRC error)"},
        {"half frame", Pty(), [](auto& f) { f.half_frame = true; }, KvCmd::Identify, BadAnswer,
         reader + " sent an incomplete answer (8 of 16 bytes)"},
        {"other command", Pty(), [](auto& f) { f.other_command_first = true; }, KvCmd::Identify, BadAnswer,
         reader + " answered another command (0x10 instead of 0x0f)"},
        {"refusal",
         Pty(),
         {},
         kRefusedCommand,
         Refused,
         reader + " refused the request (error reply to command 0x1e, code 0x10)"},
        {"too late", Pty(), [](auto& f) { f.late_ms = 1500; }, KvCmd::Identify, NoAnswer,
         reader + " does not answer"},
    };
    for (const auto& c : cases) {
        // An empty std::function would throw when called, so cases without a fault pass a no-op
        // instead.
        SetFaults(c.fault ? c.fault : [](kvsim::reader_faults&) {});
        // The port name is set per case; the cases with unusable names fail at open, before any
        // frame reaches the reader.
        link.SethidSerial(c.port);
        THidBlock answer;
        // Each case fails; the half frame reports 8 of the 16 identification bytes, and the
        // refusal reports the reader's own error code.
        EXPECT_EQ(link.RdrTransceive(c.command, {}, answer), -1) << c.name;
        EXPECT_EQ(link.LastLinkError().Kind, c.kind) << c.name;
        EXPECT_EQ(link.LastLinkError().Text.toStdString(), c.text.toStdString()) << c.name;
    }
    // The next good exchange clears the reason.
    SetFaults([](kvsim::reader_faults&) {});
    link.SethidSerial(Pty());
    EXPECT_EQ(Identify(), 16);
    // A good exchange resets the kind to None and the text to empty.
    EXPECT_EQ(link.LastLinkError().Kind, None);
    EXPECT_EQ(link.LastLinkError().Text, "");
}

TEST_F(LinkReasons, PortHeldByAnotherOpenIsBusy) {
    // A second port object holding the same path makes the link's open report busy; once it
    // closes, identification works again.
    auto other = KvMakeComPort(pty->path());
    other->open();
    EXPECT_EQ(Identify(), -1);
    EXPECT_EQ(link.LastLinkError().Kind, CannotOpen);
    EXPECT_EQ(link.LastLinkError().Text, "cannot open " + Pty() + ": busy (in use by another program)");
    other->close();
    EXPECT_EQ(Identify(), 16);
}

TEST_F(LinkReasons, UnpluggedAdapterFailsTheExchange) {
    ASSERT_EQ(Identify(), 16);
    pty->unplug();
    EXPECT_EQ(Identify(), -1);
    // PortFailed, not CannotOpen: the port was open when the adapter went away.
    EXPECT_EQ(link.LastLinkError().Kind, PortFailed);
    EXPECT_EQ(link.LastLinkError().Text, Pty() + " failed during the exchange (device gone)");
}

// A reader that drips its answer a byte at a time, each byte within the port's time-outs, is cut
// off when the whole answer's time is up, and the reason says so.
TEST(LinkReasonsDrip, DrippedAnswerEndsAtTheAnswerDeadline) {
    // A raw pseudo-terminal pair with this test's thread playing the reader, no simulated bus.
    communication::testing::pty_pair line;
    TKvReaderConfigBase link;
    link.SetConType(TConType::CtCom);
    link.SethidSerial(QString::fromStdString(line.slave_path()));
    // The whole answer must arrive within 400 ms.
    link.Waits().ComAnswerMs = 400;
    std::atomic<bool> done{false};
    // 16 bytes at 100 ms each take about 1.6 s, far past the 400 ms deadline.
    std::thread reader([&] {
        // The request, then an identification answer (16 bytes) one byte every 100 ms.
        line.read_master(2, std::chrono::seconds(5));
        const std::vector<std::uint8_t> answer = {0x0F, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0};
        for (std::uint8_t byte : answer) {
            // Lets the thread quit at its next byte once the exchange has failed, so join does not
            // wait for the rest of the drip.
            if (done)
                return;
            line.write_master({byte});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    THidBlock answer;
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    done = true;
    reader.join();
    // BadAnswer, not NoAnswer, because some bytes did arrive.
    EXPECT_EQ(link.LastLinkError().Kind, BadAnswer);
    const QString text = link.LastLinkError().Text;
    // Address 0 appears because this link's address was never set; only the prefix is checked
    // since the byte counts depend on timing.
    EXPECT_TRUE(text.startsWith("the reader at " + QString::fromStdString(line.slave_path()) +
                                " address 0 did not complete its answer within 400 ms ("))
        << text.toStdString();
}

TEST_F(LinkReasons, ShortBlockAnswerIsABadAnswer) {
    SetFaults([](auto& f) { f.half_frame = true; });
    std::uint8_t block[KvBlockDataSize];
    EXPECT_FALSE(link.RdrReadBlockAny(block, 0, 0, 1));
    EXPECT_EQ(link.LastLinkError().Kind, BadAnswer);
    // A read-block answer is 39 bytes; the half-frame fault delivers 19 of them.
    EXPECT_EQ(link.LastLinkError().Text,
              "the reader at " + Pty() + " address 2 sent an incomplete answer (19 of 39 bytes)");
}

TEST(LinkReasonsUsb, DevicePathsAndSilence) {
    communication::testing::fake_device_tree tree;
    kvsim::simulated_bus bus;
    bus.attach(0);
    // Same arrangement as the UsbLink fixture: a fake hidraw node whose target is a
    // pseudo-terminal carrying reports.
    kvsim::pty_reader line{bus, kvsim::pty_reader::framing::hid_reports};
    communication::testing::fake_hid_node node;
    node.node_target = line.path();
    const QString path = QString::fromStdString(tree.add_hidraw(node));

    TKvReaderConfigBase link;
    link.SetConType(TConType::CtUsb);
    // 200 ms per report keeps the silent case short.
    link.Waits().HidReadMs = 200;
    const struct {
        QString path;
        bool silent;
        TKvLinkErrorKind kind;
        QString text;
    } cases[] = {
        {"/dev/kv-no-such-hidraw", false, CannotOpen, "cannot open /dev/kv-no-such-hidraw: no such file"},
        {"/dev/null", false, CannotOpen, "cannot open /dev/null: not a reader's HID device"},
        {path, true, NoAnswer, "the USB reader " + path + " does not answer"},
        {path, false, None, ""},
    };
    // All cases share one link in order, so the last, good one also shows the silent case's reason
    // being cleared.
    for (const auto& c : cases) {
        {
            auto hold = bus.hold();
            bus.reader(0).faults().silent = c.silent;
        }
        link.SethidSerial(c.path);
        THidBlock answer;
        // The exchange succeeds exactly in the case whose kind is None.
        EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer) > 0, c.kind == None)
            << c.text.toStdString();
        EXPECT_EQ(link.LastLinkError().Kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(link.LastLinkError().Text.toStdString(), c.text.toStdString());
    }
}

TEST(LinkReasonsTerminal, TerminalAndItsReaderAreToldApart) {
    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::face_terminal terminal;
    terminal.set_send_data_line(bus);
    ASSERT_TRUE(terminal.listen());
    TKvReaderConfigBase link;
    link.SetDrviverIp(terminal.address());
    link.SetConType(TConType::CtIP);
    link.Waits().BeforeStartReadMs = 0;

    THidBlock answer;
    {
        auto hold = bus.hold();
        bus.reader(0).faults().silent = true;
    }
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    EXPECT_EQ(link.LastLinkError().Kind, NoAnswer);
    // The terminal is named by its loopback address.
    EXPECT_EQ(link.LastLinkError().Text, "the reader of the face terminal 127.0.0.1 does not answer");

    // With a wrong password the terminal itself refuses, so the kind is Terminal and the text
    // carries the terminal's own error.
    link.SetDrviverPass("wrong");
    EXPECT_EQ(link.RdrTransceive(KvCmd::Identify, {}, answer), -1);
    EXPECT_EQ(link.LastLinkError().Kind, Terminal);
    const QString refused =
        "the face terminal 127.0.0.1: LAN_EXP-1001 Password error, please check its validity";
    EXPECT_EQ(link.LastLinkError().Text, refused);
    // Resuming the terminal's card reading on close fails too, and does not hide the first reason.
    EXPECT_EQ(link.CloseDev(), TError::KvOk);
    EXPECT_EQ(link.LastLinkError().Text, refused);

    // With the right password again, a reply that is not JSON makes StopReadCardNo fail with a
    // Terminal reason.
    terminal.set_fault(kvsim::face_fault::not_json, "/device/stopReadCardNo");
    link.SetDrviverPass("40617395");
    EXPECT_FALSE(link.StopReadCardNo());
    EXPECT_EQ(link.LastLinkError().Kind, Terminal);
    EXPECT_EQ(link.LastLinkError().Text, "the face terminal 127.0.0.1: HTTP 200 reply is not a JSON object");
}
