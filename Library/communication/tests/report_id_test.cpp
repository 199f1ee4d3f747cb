// The report-id byte the Windows HID backend takes out of input reports.
#include "communication/hid/report_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

struct report_case {
    const char* what;
    bytes received;
    bytes delivered;
};

void PrintTo(const report_case& c, std::ostream* out) {
    *out << c.what;
}

class InputReportId : public ::testing::TestWithParam<report_case> {};

TEST_P(InputReportId, DropsExactlyTheUnnumberedId) {
    bytes report = GetParam().received;
    const auto count = communication::detail::drop_unnumbered_report_id(report.data(), report.size());
    EXPECT_EQ(bytes(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(count)),
              GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputReportId,
    ::testing::Values(report_case{"unnumbered", {0x00, 0x21, 0x05, 0x00}, {0x21, 0x05, 0x00}},
                      // A reader's one-byte answer 0 ("no card") behind the id.
                      report_case{"zero data byte after the id", {0x00, 0x00, 0x00}, {0x00, 0x00}},
                      report_case{"numbered report keeps its id", {0x05, 0x00, 0x21}, {0x05, 0x00, 0x21}},
                      report_case{"id alone", {0x00}, {}}, report_case{"nothing", {}, {}}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
