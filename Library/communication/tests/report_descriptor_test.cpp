#include "communication/hid/report_descriptor.h"
#include "communication/tests/fake_device_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using communication::hid::parse_report_descriptor;

std::optional<communication::hid::report_capabilities> parse(const std::vector<std::uint8_t>& d) {
    return parse_report_descriptor(d.data(), d.size());
}

struct descriptor_case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint16_t usage_page;
    std::uint16_t input_length;
    std::uint16_t output_length;
};

void PrintTo(const descriptor_case& c, std::ostream* out) {
    *out << c.what;
}

class ReportDescriptor : public ::testing::TestWithParam<descriptor_case> {};

TEST_P(ReportDescriptor, GivesTopLevelPageAndReportLengths) {
    const auto& c = GetParam();
    const auto caps = parse(c.bytes);
    ASSERT_TRUE(caps.has_value()) << c.what;
    EXPECT_EQ(caps->usage_page, c.usage_page) << c.what;
    EXPECT_EQ(caps->input_report_length, c.input_length) << c.what;
    EXPECT_EQ(caps->output_report_length, c.output_length) << c.what;
}

// The boot keyboard of the HID class definition: 8 input bytes and a 5+3-bit LED report,
// which the Windows HID capabilities count as 9 and 2.
const std::vector<std::uint8_t> boot_keyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// Two numbered input reports of 8 and 32 bytes: the longer one plus its id byte.
const std::vector<std::uint8_t> numbered_reports = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x01, 0x95, 0x08, 0x09, 0x01, 0x81, 0x02,
    0x85, 0x02, 0x95, 0x20, 0x09, 0x01, 0x81, 0x02, 0x85, 0x03, 0x95, 0x10, 0x09, 0x01, 0x91, 0x02, 0xC0};

// A four-byte usage names its own page; push and pop restore the report size.
const std::vector<std::uint8_t> extended_usage_and_push = {
    0x05, 0x01, 0x0B, 0x01, 0x00, 0x10, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0xA4, 0x75, 0x01, 0x95,
    0x04, 0x81, 0x02, 0xB4, 0x95, 0x02, 0x81, 0x02, 0xFE, 0x02, 0x00, 0xAA, 0xBB, 0xC0};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDescriptor,
    ::testing::Values(
        descriptor_case{"vendor reader", communication::testing::vendor_report_descriptor(0xFF00, 65, 65),
                        0xFF00, 65, 65},
        descriptor_case{"long reports", communication::testing::vendor_report_descriptor(0xFFA0, 301, 2),
                        0xFFA0, 301, 2},
        descriptor_case{"input only", communication::testing::vendor_report_descriptor(0xFF00, 9, 0), 0xFF00,
                        9, 0},
        descriptor_case{"boot keyboard", boot_keyboard, 0x0001, 9, 2},
        descriptor_case{"numbered reports", numbered_reports, 0xFF00, 33, 17},
        // 4 bits + 2 bytes of input -> 3 bytes + id.
        descriptor_case{"extended usage push pop long item", extended_usage_and_push, 0xFF10, 4, 0}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(ReportDescriptorRejects, TruncatedOrWithoutCollection) {
    auto truncated = communication::testing::vendor_report_descriptor(0xFF00, 65, 65);
    truncated.resize(truncated.size() - 9); // ends inside a two-byte report count item
    truncated.push_back(0x96);
    EXPECT_FALSE(parse(truncated).has_value());
    EXPECT_FALSE(parse({0x06, 0x00, 0xFF, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02}).has_value());
    EXPECT_FALSE(parse({}).has_value());
    EXPECT_FALSE(parse({0xFE, 0x05, 0x00, 0x01}).has_value());
}

TEST(ReportDescriptorRejects, ReportLongerThanSixteenBits) {
    // 0xFFFF fields of 16 bits cannot be described by a 16-bit length.
    const std::vector<std::uint8_t> huge = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                            0x10, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0xC0};
    EXPECT_FALSE(parse(huge).has_value());
}

using bytes = std::vector<std::uint8_t>;

bytes global32(std::uint8_t tag, std::uint32_t v) {
    return {static_cast<std::uint8_t>(tag << 4 | 0x07), static_cast<std::uint8_t>(v),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
bytes report_size(std::uint32_t bits) {
    return global32(0x7, bits);
}
bytes report_count(std::uint32_t n) {
    return global32(0x9, n);
}
const bytes input = {0x81, 0x02};
const bytes output = {0x91, 0x02};

// A vendor collection around `items`.
bytes vendor_collection(std::initializer_list<bytes> items) {
    bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    for (const auto& item : items)
        d.insert(d.end(), item.begin(), item.end());
    d.push_back(0xC0);
    return d;
}

// Sizes that wrapped a 64-bit sum of bits used to come out as a report of a few bytes.
TEST(ReportDescriptorRejects, HostileSizesAndCountsNeverWrapToASmallReport) {
    constexpr std::uint32_t max = 0xFFFFFFFF;
    const struct {
        const char* what;
        bytes descriptor;
    } rows[] = {
        {"largest size times largest count", vendor_collection({report_size(max), report_count(max), input})},
        {"sum of bits reaching 2^64 - 1",
         vendor_collection({report_size(max), report_count(max), input, report_count(2), input})},
        {"sum of bits passing 2^64 by 15",
         vendor_collection({report_size(max), report_count(max), input, report_count(2), input,
                            report_size(8), report_count(2), input})},
        {"output wraps while input is fine",
         vendor_collection({report_size(8), report_count(64), input, report_size(max), report_count(max),
                            output, output, report_count(4), output, report_size(8), report_count(4),
                            output})},
        {"two halves of a 16-bit length",
         vendor_collection({report_size(8), report_count(0x8000), input, input})},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(parse(row.descriptor).has_value()) << row.what;

    const auto largest = parse(vendor_collection(
        {report_size(8), report_count(0xFFFE), input, report_size(8), report_count(2), output}));
    ASSERT_TRUE(largest.has_value()) << "0xFFFE bytes and the id byte still fit";
    EXPECT_EQ(largest->input_report_length, 0xFFFF);
}

} // namespace
