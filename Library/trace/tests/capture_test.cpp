// Frames of libkvsdk's exchange traced to a capture and read back by tshark with the dissector,
// against simulated readers on pseudo-terminals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/connection_table.h"
#include "api/device_table.h"
#include "kvsdk.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"
#include "trace/capture_file.h"
#include "tshark_fields.h"

namespace {

using rows = std::vector<std::vector<std::string>>;

// One simulated line with a reader at address 1, reached as a serial endpoint.
struct line {
    // Members are built in declaration order: the bus first, then the reader attached to it at
    // address 1, then the pseudo-terminal on the same bus. endpoint.address points into path, so
    // it stays valid only as long as this line object lives, which is why a line is never copied.
    line() : reader(bus.attach(1)), pty(bus), path(pty.path()) {
        endpoint.ENDPOINT_TYPE = ET_SERIAL;
        endpoint.address = path.c_str();
    }
    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader;
    kvsim::pty_reader pty;
    std::string path;
    _KV_ENDPOINT endpoint{};
};

class TraceTest : public ::testing::Test {
protected:
    // Every test here reads its capture back through tshark, so none can check anything without
    // it.
    void SetUp() override {
        if (kv::testing::tshark_path().empty())
            GTEST_SKIP() << "tshark is not installed";
    }
    // Stopping the trace and clearing both tables makes the next test open its own connections
    // into its own capture.
    void TearDown() override {
        kv::trace::stop();
        kv::devices().clear();
        kv::connections().clear();
    }
    // Every packet's fields, in capture order.
    static rows read(const std::string& capture, const std::vector<std::string>& fields,
                     const std::string& filter = {}) {
        return kv::testing::tshark_rows(capture, fields, filter);
    }
};

// tshark_rows pads every row to one cell per field, so at() only throws for an index beyond the
// fields asked for.
std::vector<std::string> column(const rows& table, std::size_t index) {
    std::vector<std::string> out;
    for (const auto& row : table)
        out.push_back(row.at(index));
    return out;
}

TEST_F(TraceTest, ConfigurationReadFromTheEnvironmentShowsCommandsAddressesAndPlainFields) {
    line l;
    const std::string capture = kv::testing::scratch_capture("read.pcapng");
    // The variable is read by KV_InitializeLib, which starts the trace into this file. It is
    // removed at once so that later tests start their traces themselves.
    ASSERT_EQ(::setenv("KVSDK_TRACE", capture.c_str(), 1), 0);
    ASSERT_EQ(KV_InitializeLib(), KV_SUCCESS);
    ::unsetenv("KVSDK_TRACE");

    _KV_DEVICE_INFO_EXT info{};
    ASSERT_EQ(KV_GetInfoExt(&l.endpoint, 1, &info), KV_SUCCESS);
    ASSERT_EQ(KV_UnlockSettigns(&l.endpoint, 1, 0), KV_SUCCESS);
    std::uint8_t block[32];
    ASSERT_EQ(KV_ReadSettingsBlock(&l.endpoint, 1, 0, 2, block, sizeof block), KV_SUCCESS);
    ASSERT_EQ(KV_InitDevice(&l.endpoint, 1), KV_SUCCESS);
    {
        // The pins are set while the bus hold is alive and before the status request, which must
        // then read 0x05 back.
        auto hold = l.bus.hold();
        l.reader.pin_states() = 0x05;
    }
    std::uint8_t status = 0, pins = 0;
    ASSERT_EQ(KV_GetStatus(&l.endpoint, 1, &status, &pins, nullptr, nullptr), KV_SUCCESS);

    struct stat st {};
    ASSERT_EQ(::stat(capture.c_str(), &st), 0);
    // The capture, made through the library, must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto table =
        read(capture, {"frame.interface_name", "kvbus.direction", "kvbus.bus_address", "kvbus.command",
                       "kvbus.enciphered", "kvbus.status", "kvbus.frame_crc_check"});
    // Each call gives a request and its reply, so the five calls give ten rows in pairs.
    // KV_UnlockSettigns appears as settings_access and KV_InitDevice as key_exchange.
    const std::vector<std::string> commands = {
        "get_info_ext",        "get_info_ext", "settings_access", "settings_access", "read_settings_block",
        "read_settings_block", "key_exchange", "key_exchange",    "get_status",      "get_status"};
    EXPECT_EQ(column(table, 3), commands);
    // Rows alternate: an even index is a request and an odd index is the reply to it.
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i][0], l.path);
        EXPECT_EQ(table[i][1], i % 2 == 0 ? "to reader" : "from reader");
        EXPECT_EQ(table[i][2], "1");
        EXPECT_EQ(table[i][5], "accepted");
        EXPECT_EQ(table[i][6], "valid");
    }
    // A get_status request has no payload to encipher; its reply has.
    EXPECT_EQ(column(table, 4), (std::vector<std::string>{"0", "0", "0", "0", "0", "0", "0", "0", "0", "1"}));

    // Identification, block address and the deciphered status reply.
    EXPECT_EQ(read(capture, {"kvbus.ident.serial", "kvbus.ident.firmware", "kvbus.ident.type"},
                   "kvbus.command == \"get_info_ext\" && kvbus.direction == \"from reader\""),
              (rows{{"0x00a1b2c3", "0x030f", "8"}}));
    // Both the request and the reply show bank 0, block 2, as passed to KV_ReadSettingsBlock.
    EXPECT_EQ(read(capture, {"kvbus.settings.bank", "kvbus.settings.block"},
                   "kvbus.command == \"read_settings_block\""),
              (rows{{"0", "2"}, {"0", "2"}}));
    EXPECT_EQ(read(capture, {"kvbus.status.pins"},
                   "kvbus.command == \"get_status\" && kvbus.direction == \"from reader\""),
              (rows{{"0x05"}}));
}

// A reply the exchange rejects is in the capture, marked with why.
TEST_F(TraceTest, RejectedRepliesAreRecordedWithTheReceiversVerdict) {
    // set arms one reader fault; verdict is the kvbus.status text expected on the first reply.
    struct fault_case {
        const char* name;
        void (*set)(kvsim::reader_faults&);
        const char* verdict;
    };
    const fault_case cases[] = {
        {"frame CRC", [](kvsim::reader_faults& f) { f.corrupt_frame_crc = true; }, "rejected: bad frame CRC"},
        {"half frame", [](kvsim::reader_faults& f) { f.half_frame = true; }, "rejected: incomplete frame"},
        {"other command", [](kvsim::reader_faults& f) { f.other_command_first = true; },
         "rejected: not the reply to the request"},
    };
    // A fresh line and capture per case, with the trace stopped and connections cleared, so one
    // fault's frames never reach another case's file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line l;
        const std::string capture = kv::testing::scratch_capture(std::string("fault-") + c.name + ".pcapng");
        kv::trace::start(capture, false);
        {
            auto hold = l.bus.hold();
            c.set(l.reader.faults());
        }
        _KV_DEVICE_INFO_EXT info{};
        // The result is not checked: each fault makes the call fail, and only the frames it leaves
        // in the capture matter.
        KV_GetInfoExt(&l.endpoint, 1, &info);
        kv::trace::stop();
        kv::connections().clear();

        const auto replies =
            read(capture, {"kvbus.status", "kvbus.rejected"}, "kvbus.direction == \"from reader\"");
        ASSERT_FALSE(replies.empty());
        // The first reply carries the verdict, and kvbus.rejected is 1.
        EXPECT_EQ(replies.front(), (std::vector<std::string>{c.verdict, "1"}));
    }
}

TEST_F(TraceTest, EncipheredReplyWithABadDataCrcKeepsItsDecipheredPayload) {
    line l;
    const std::string capture = kv::testing::scratch_capture("data-crc.pcapng");
    kv::trace::start(capture, false);
    // KV_InitDevice runs the key exchange first, so the later get_status reply is enciphered.
    ASSERT_EQ(KV_InitDevice(&l.endpoint, 1), KV_SUCCESS);
    {
        auto hold = l.bus.hold();
        l.reader.faults().corrupt_data_crc = true;
    }
    std::uint8_t status = 0;
    // The corrupted data CRC makes the call fail, yet the frame CRC stays valid and the reply is
    // still recorded with its deciphered payload.
    EXPECT_NE(KV_GetStatus(&l.endpoint, 1, &status, nullptr, nullptr, nullptr), KV_SUCCESS);
    const auto replies = read(capture, {"kvbus.status", "kvbus.enciphered", "kvbus.frame_crc_check"},
                              "kvbus.command == \"get_status\" && kvbus.direction == \"from reader\"");
    EXPECT_EQ(replies, (rows{{"rejected: bad data CRC", "1", "valid"}}));
}

// The settings PIN and MIFARE keys are zeros in the capture unless secrets were asked for.
TEST_F(TraceTest, SecretsAreMaskedUnlessKept) {
    // Runs the same exchange twice: masked first, then with secrets kept.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "masked");
        line l;
        {
            auto hold = l.bus.hold();
            // 0x1234 is 4660 in decimal, as tshark shows the PIN field, and 3412 as hex bytes low
            // byte first.
            l.reader.state().settings.set_pin(0x1234);
        }
        const std::string capture = kv::testing::scratch_capture(keep ? "kept.pcapng" : "masked.pcapng");
        kv::trace::start(capture, keep);
        ASSERT_EQ(KV_UnlockSettigns(&l.endpoint, 1, 0x1234), KV_SUCCESS);
        std::uint8_t block[32];
        ASSERT_EQ(KV_ReadSettingsBlock(&l.endpoint, 1, 0, 0, block, sizeof block), KV_SUCCESS);
        ASSERT_EQ(KV_InitDevice(&l.endpoint, 1), KV_SUCCESS);
        const std::uint8_t key[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
        // The result is not checked; only the enciphered request carrying the key matters.
        KV_MF_AuthorizeClassic(&l.endpoint, 1, 4, 0, key);
        kv::trace::stop();
        kv::devices().clear();
        kv::connections().clear();

        EXPECT_EQ(read(capture, {"kvbus.settings.pin", "kvbus.masked", "kvbus.frame_crc_check"},
                       "kvbus.command == \"settings_access\" && kvbus.direction == \"to reader\""),
                  (rows{{keep ? "4660" : "0", keep ? "0" : "1", "valid"}}));
        const auto settings =
            read(capture, {"kvbus.settings.data"},
                 "kvbus.command == \"read_settings_block\" && kvbus.direction == \"from reader\"");
        ASSERT_EQ(settings.size(), 1u);
        // Bytes 5 and 6 of the first settings block are the PIN word, low byte first.
        EXPECT_EQ(settings[0][0].substr(10, 4), keep ? "3412" : "0000");
        EXPECT_EQ(read(capture, {"kvbus.mifare.key", "kvbus.enciphered"},
                       "kvbus.command == \"mf_authorize_classic\" && kvbus.direction == \"to reader\""),
                  (rows{{keep ? "a1a2a3a4a5a6" : "000000000000", "1"}}));
    }
}

// Threads on two lines write to one capture.
class TraceConcurrency : public TraceTest {};

// Each identify call gives a request and a reply, so 15 rounds on each of two lines give 30 rows
// per line and 60 in all.
TEST_F(TraceConcurrency, TwoConnectionsAtOnceGiveTwoInterfacesWithTheirFramesIntact) {
    line first, second;
    const std::string capture = kv::testing::scratch_capture("two.pcapng");
    kv::trace::start(capture, false);
    constexpr int rounds = 15;
    auto identify = [](line& l) {
        for (int i = 0; i < rounds; ++i) {
            _KV_DEVICE_INFO_EXT info{};
            EXPECT_EQ(KV_GetInfoExt(&l.endpoint, 1, &info), KV_SUCCESS);
        }
    };
    std::thread a(identify, std::ref(first)), b(identify, std::ref(second));
    a.join();
    b.join();

    const auto table = read(capture, {"frame.interface_name", "kvbus.direction", "kvbus.status",
                                      "kvbus.frame_crc_check", "kvbus.ident.serial"});
    ASSERT_EQ(table.size(), 4u * rounds);
    std::set<std::string> interfaces;
    for (const auto* l : {&first, &second}) {
        std::vector<std::vector<std::string>> own;
        for (const auto& row : table)
            if (row[0] == l->path)
                own.push_back(row);
        ASSERT_EQ(own.size(), 2u * rounds) << l->path;
        for (std::size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(own[i][1], i % 2 == 0 ? "to reader" : "from reader");
            EXPECT_EQ(own[i][2], "accepted");
            EXPECT_EQ(own[i][3], "valid");
            // A request carries no identification, so tshark gives an empty serial for it.
            EXPECT_EQ(own[i][4], i % 2 == 0 ? "" : "0x00a1b2c3");
        }
        interfaces.insert(l->path);
    }
    // The two pseudo-terminal paths differ, so each line is its own capture interface.
    EXPECT_EQ(interfaces.size(), 2u);
}

} // namespace
