// The few capabilities the connection needs from a HID report descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace communication::hid {

struct report_capabilities {
    // Usage page of the first top-level collection.
    std::uint16_t usage_page = 0;
    // Longest input and output report in bytes, report-id byte included; 0 when there is none.
    std::uint16_t input_report_length = 0;
    std::uint16_t output_report_length = 0;
};

// nullopt for a truncated descriptor, one without a top-level collection, or reports too
// long to describe in 16 bits.
std::optional<report_capabilities> parse_report_descriptor(const std::uint8_t* data, std::size_t size);

} // namespace communication::hid
