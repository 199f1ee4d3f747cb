// The exchange against the raw round trip of its bytes, measured alike on every platform: the
// identification request to the reader at address 0, single round trips of each kind in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ratio_sampling.h"
#include "rbus/exchange.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_command.h"

namespace kvbench {

inline kv::rbus::rbus_message identification_request() {
    return kv::rbus::rbus_message(0, kv::rbus::command_code(kv::rbus::rbus_command::get_info_ext));
}

// Prints the comparison; returns the program's exit status: 1 when a raw frame went unanswered.
// `raw_round_trip(frame, length)` sends the frame by other means and is true once its answer is in.
template <typename RawRoundTrip>
int compare_exchange_with_raw(communication::basic_connection& connection, RawRoundTrip&& raw_round_trip) {
    const auto request = identification_request();
    const auto frame = kv::rbus::encode(request, nullptr);
    bool raw_failed = false;
    const auto samples = sample_alternating(
        min_rounds, default_warm_up,
        [&] { raw_failed = !raw_round_trip(frame.data(), frame.size()) || raw_failed; },
        [&] { kv::rbus::exchange(connection, nullptr, request, 1000); });
    if (raw_failed) {
        std::printf("the simulated reader did not answer a raw frame\n");
        return 1;
    }
    print_comparison({"raw round trip", "rbus exchange", "exchange / raw", ratio_kind::slowdown, 1.1},
                     samples);
    return 0;
}

} // namespace kvbench
