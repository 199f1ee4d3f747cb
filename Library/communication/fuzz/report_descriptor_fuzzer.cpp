// Arbitrary HID report descriptors, as a device may hand them over.
#include <cstdio>
#include <cstdlib>

#include "communication/hid/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto first = communication::hid::parse_report_descriptor(data, size);
    const auto again = communication::hid::parse_report_descriptor(data, size);
    // The parser keeps no state between calls.
    const bool same = first.has_value() == again.has_value() &&
                      (!first || (first->usage_page == again->usage_page &&
                                  first->input_report_length == again->input_report_length &&
                                  first->output_report_length == again->output_report_length));
    if (!same) {
        std::fprintf(stderr, "invariant broken: two parses of one descriptor differ\n");
        std::abort();
    }
    return 0;
}
