// The report-id byte of input reports, which the systems hand over differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace communication::detail {

// Windows puts the id first in every input report, 0 for an unnumbered one; Linux hidraw leaves
// that 0 out. Taking out exactly that one byte gives what hidraw gives, and a 0 data byte right
// after it (a reader's "no card") stays. Returns the count left.
inline std::size_t drop_unnumbered_report_id(std::uint8_t* report, std::size_t count) {
    if (count == 0 || report[0] != 0)
        return count;
    std::memmove(report, report + 1, count - 1);
    return count - 1;
}

} // namespace communication::detail
