#include "KvRdrIdentity.h"

#include <gtest/gtest.h>

namespace {

TEST(RdrIdentity, SerialNumber) {
    EXPECT_EQ(FormatSerNumber(1), "00-00-00-01");
    EXPECT_EQ(FormatSerNumber(0x0A1B2C3D), "0A-1B-2C-3D");
    EXPECT_EQ(FormatSerNumber(0xFFFFFFFF), "FF-FF-FF-FF");
}

TEST(RdrIdentity, Version) {
    const struct {
        std::uint32_t version;
        const char* text;
    } cases[] = {
        {0x0F02030E, "KL-36 Multi | fw:3.14 hw:2"}, {0x100E0302, "KL-8 USB Multi | fw:3.2 hw:14"},
        {0x15000000, "Неизв. | fw:0.0 hw:0"},       {0x3DFF0A01, "KV-Lock | fw:10.1 hw:255"},
        {0x0A000000, "KL-31 EHT | fw:0.0 hw:0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersion(c.version), c.text);
}

TEST(RdrIdentity, ModelNames) {
    EXPECT_EQ(KvModelName(12), "Kd-52 EH (Key)");
    EXPECT_EQ(KvModelName(20), "KL-44 Multi");
    EXPECT_EQ(KvModelName(21), "Неизв.");
    EXPECT_EQ(KvModelName(9), "Неизв.");
}

TEST(RdrIdentity, FuncFlagBitsAndNames) {
    const TKvFuncFlag flags = SplitFuncFlag(0x80000801);
    for (std::size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(flags[i], i == 0 || i == 11 || i == 31) << i;
    EXPECT_STREQ(KvFuncFlagNames[0], "HID_EM");
    EXPECT_STREQ(KvFuncFlagNames[11], "USB_HID");
    EXPECT_STREQ(KvFuncFlagNames[19], "ODSP");
}

} // namespace
