#include "kvsim_options.h"

#include <gtest/gtest.h>

namespace {

using kvsim::card_family;
using kvsim::parse_options;

TEST(KvsimOptions, DefaultsServeOneReaderWithoutFaceTerminal) {
    const auto r = parse_options({});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.opts.readers, 1);
    EXPECT_EQ(r.opts.model, 15);
    EXPECT_FALSE(r.opts.face);
    EXPECT_EQ(r.opts.face_port, 8090);
    EXPECT_EQ(r.opts.card, card_family::none);
}

TEST(KvsimOptions, ValuesAreTaken) {
    const auto r = parse_options(
        {"--readers", "4",       "--model",  "20",      "--firmware",  "3.13",        "--serial",
         "0A1B2C3D",  "--card",  "plus-4k",  "--level", "3",           "--uid",       "04112233445566",
         "--boot",    "--fault", "late=250", "--fault", "corrupt-crc", "--face-port", "0"});
    ASSERT_EQ(r.error, "");
    const auto& o = r.opts;
    EXPECT_EQ(o.readers, 4);
    EXPECT_EQ(o.model, 20);
    EXPECT_EQ(o.firmware_major, 3);
    EXPECT_EQ(o.firmware_minor, 13);
    EXPECT_EQ(o.serial, 0x0A1B2C3Du);
    EXPECT_EQ(o.card, card_family::plus_4k);
    EXPECT_EQ(o.level, 3);
    EXPECT_EQ(o.uid, (std::vector<std::uint8_t>{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_TRUE(o.in_boot);
    EXPECT_EQ(o.faults.late_ms, 250u);
    EXPECT_TRUE(o.faults.corrupt_crc);
    EXPECT_FALSE(o.faults.silent);
    EXPECT_TRUE(o.face);
    EXPECT_EQ(o.face_port, 0);
}

TEST(KvsimOptions, BadCommandLinesNameTheProblem) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--readers", "5"}, "invalid value for --readers: '5'"},
        {{"--readers", "0"}, "invalid value for --readers: '0'"},
        {{"--readers"}, "option '--readers' needs a value"},
        {{"--firmware", "3"}, "invalid value for --firmware: '3'"},
        {{"--card", "felica"}, "invalid value for --card: 'felica'"},
        {{"--uid", "1A2B3C"}, "invalid value for --uid: '1A2B3C'"},
        {{"--serial", "123456789"}, "invalid value for --serial: '123456789'"},
        {{"--fault", "late=x"}, "invalid value for --fault: 'late=x'"},
        {{"--face-port", "70000"}, "invalid value for --face-port: '70000'"},
        {{"--card", "classic-1k", "--level", "3"}, "--level applies to MIFARE Plus cards only"},
        {{"--listen", "0.0.0.0"}, "unknown option '--listen'"},
        {{"--lines", "9"}, "invalid value for --lines: '9'"},
        {{"--fault", "9:0=silent"}, "invalid value for --fault: '9:0=silent'"},
        {{"--fault", "1:4=silent"}, "invalid value for --fault: '1:4=silent'"},
        {{"--fault", "1:0=asleep"}, "invalid value for --fault: '1:0=asleep'"},
        {{"--fault", "1:0=serial=XYZ"}, "invalid value for --fault: '1:0=serial=XYZ'"},
        {{"--fault", "serial=123456789"}, "invalid value for --fault: 'serial=123456789'"},
        {{"--fault", "2:0=silent"}, "--fault 2:0 names no simulated reader"},
        {{"--lines", "2", "--fault", "2:1=silent"}, "--fault 2:1 names no simulated reader"},
        {{"--trace-secrets"}, "--trace-secrets goes with --trace"},
        {{"--trace", ""}, "invalid value for --trace: ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(parse_options(c.args).error, c.error);
    }
}

TEST(KvsimOptions, FaultsByLineAndAddressAddUp) {
    const auto r = parse_options({"--lines", "3", "--readers", "4", "--fault", "2:3=silent", "--fault",
                                  "2:3=late=40", "--fault=1:0=refuse-write", "--fault", "half-frame"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.opts.lines, 3);
    EXPECT_TRUE(r.opts.faults.half_frame);
    EXPECT_FALSE(r.opts.faults.silent);
    ASSERT_EQ(r.opts.reader_faults.size(), 3u);
    const auto& f = r.opts.reader_faults;
    EXPECT_EQ(std::make_pair(f[0].line, f[0].address), std::make_pair(2, 3));
    EXPECT_TRUE(f[0].faults.silent);
    EXPECT_EQ(f[1].faults.late_ms, 40u);
    EXPECT_EQ(std::make_pair(f[2].line, f[2].address), std::make_pair(1, 0));
    EXPECT_TRUE(f[2].faults.refuse_write);
}

TEST(KvsimOptions, EqualsFormAndRepeatsFollowTheLine) {
    const auto r = parse_options(
        {"--readers=2", "--readers", "3", "--fault=silent", "--fault", "late=5", "--face-pass=a=b", "-h"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.opts.readers, 3) << "the later value holds";
    EXPECT_TRUE(r.opts.faults.silent);
    EXPECT_EQ(r.opts.faults.late_ms, 5u);
    EXPECT_EQ(r.opts.face_password, "a=b");
    EXPECT_TRUE(r.opts.face);
    EXPECT_TRUE(r.opts.help);

    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--boot=yes"}, "option '--boot' takes no value"},
        {{"--readers="}, "invalid value for --readers: ''"},
        {{"--readers=2", "--readers=9"}, "invalid value for --readers: '9'"},
        {{"--card", "plus-2k", "--face-port"}, "option '--face-port' needs a value"},
        {{"serve"}, "unexpected argument 'serve'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(parse_options(c.args).error, c.error);
    }
}

} // namespace
