#include "communication/hid/report_descriptor.h"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace communication::hid {

namespace {

enum item_type : std::uint8_t { main_item = 0, global_item = 1, local_item = 2 };

enum main_tag : std::uint8_t {
    input_tag = 0x8,
    output_tag = 0x9,
    collection_tag = 0xA,
    end_collection_tag = 0xC
};

enum global_tag : std::uint8_t {
    usage_page_tag = 0x0,
    report_size_tag = 0x7,
    report_id_tag = 0x8,
    report_count_tag = 0x9,
    push_tag = 0xA,
    pop_tag = 0xB,
};

constexpr std::uint8_t usage_tag = 0x0;
constexpr std::uint8_t long_item_prefix = 0xFE;

struct globals {
    std::uint32_t usage_page = 0;
    std::uint32_t report_size = 0;
    std::uint32_t report_count = 0;
    std::uint32_t report_id = 0;
};

std::uint32_t item_value(const std::uint8_t* p, std::size_t n) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return value;
}

// Sums stop at the largest value instead of wrapping, so a hostile descriptor cannot make a
// huge report look small.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Report lengths count the report-id byte whether or not the device numbers its reports.
std::optional<std::uint16_t> longest_report(const std::map<std::uint32_t, std::uint64_t>& bits_per_report) {
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : bits_per_report)
        longest = std::max(longest, bits / 8 + (bits % 8 != 0) + 1);
    if (longest > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(longest);
}

} // namespace

std::optional<report_capabilities> parse_report_descriptor(const std::uint8_t* data, std::size_t size) {
    globals current;
    std::vector<globals> stack;
    // Page of the last usage item since the last main item, if any came.
    std::uint32_t last_usage_page = 0;
    bool has_usage = false;
    std::optional<std::uint16_t> top_level_page;
    std::map<std::uint32_t, std::uint64_t> input_bits;
    std::map<std::uint32_t, std::uint64_t> output_bits;
    int depth = 0;

    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t prefix = data[pos];
        if (prefix == long_item_prefix) {
            if (pos + 1 >= size)
                return std::nullopt;
            pos += 3 + static_cast<std::size_t>(data[pos + 1]);
            if (pos > size)
                return std::nullopt;
            continue;
        }
        static constexpr std::size_t sizes[] = {0, 1, 2, 4};
        const std::size_t n = sizes[prefix & 0x3];
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        if (pos + 1 + n > size)
            return std::nullopt;
        const std::uint32_t value = item_value(data + pos + 1, n);
        pos += 1 + n;

        if (type == global_item) {
            switch (tag) {
            case usage_page_tag:
                current.usage_page = value;
                break;
            case report_size_tag:
                current.report_size = value;
                break;
            case report_count_tag:
                current.report_count = value;
                break;
            case report_id_tag:
                current.report_id = value;
                break;
            case push_tag:
                stack.push_back(current);
                break;
            case pop_tag:
                if (!stack.empty()) {
                    current = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        } else if (type == local_item) {
            // A four-byte usage carries its own page in the high half.
            if (tag == usage_tag) {
                last_usage_page = n == 4 ? value >> 16 : current.usage_page;
                has_usage = true;
            }
        } else if (type == main_item) {
            // Two 32-bit factors cannot overflow 64 bits; only the sums need care.
            const std::uint64_t bits = static_cast<std::uint64_t>(current.report_size) * current.report_count;
            switch (tag) {
            case input_tag:
                input_bits[current.report_id] = saturating_add(input_bits[current.report_id], bits);
                break;
            case output_tag:
                output_bits[current.report_id] = saturating_add(output_bits[current.report_id], bits);
                break;
            case collection_tag:
                if (depth == 0 && !top_level_page)
                    top_level_page =
                        static_cast<std::uint16_t>(has_usage ? last_usage_page : current.usage_page);
                ++depth;
                break;
            case end_collection_tag:
                if (depth > 0)
                    --depth;
                break;
            default:
                break;
            }
            // Local items apply to the next main item only.
            has_usage = false;
        }
    }

    if (!top_level_page)
        return std::nullopt;
    const auto input_length = longest_report(input_bits);
    const auto output_length = longest_report(output_bits);
    if (!input_length || !output_length)
        return std::nullopt;
    return report_capabilities{*top_level_page, *input_length, *output_length};
}

} // namespace communication::hid
