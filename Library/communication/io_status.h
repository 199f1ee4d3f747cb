// Outcomes the platform backends report to the connections, which turn them into api_errors.
#pragma once

#include <cstddef>

namespace communication::detail {

enum class open_status {
    ok,
    not_found,
    busy,
    configuration_failed,
};

enum class io_status {
    ok,
    timed_out,
    // The device went away under the open handle (unplugged, line hung up).
    disconnected,
    failed,
};

struct io_result {
    io_status status = io_status::ok;
    std::size_t count = 0;
};

} // namespace communication::detail
