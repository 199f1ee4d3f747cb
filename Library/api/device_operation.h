// The frame every device operation shares: endpoint checks, device lookup, device lock,
// connection, the operation itself, and the operation's rule for losing the key.
#pragma once

#include <cstdint>
#include <functional>

#include "api/connection_table.h"
#include "api/device_table.h"
#include "errors/api_error.h"
#include "kvsdk.h"

namespace kv {

// When a failure makes the device need a new key exchange (state 2).
enum class failure_rule {
    communication,            // failures for which errors::failure_loses_key holds
    any_failure,              // every failure
    any_failure_when_keyed,   // every failure, if the state was 8 or 16
    communication_when_keyed, // as communication, if the state was 8 or 16
    never,
};

struct operation_rules {
    bool create = false;        // make a missing device; the state is not checked
    bool check_address = false; // a bus address above the endpoint's limit is refused
    bool ready_only = false;    // state 8 required (isolated devices refused)
    failure_rule on_failure = failure_rule::communication;
    failure_rule on_connection_failure = failure_rule::communication;
};

using operation_body = std::function<errors::api_error(rbus_device&, communication::basic_connection&)>;

KV_RESULT run_device_operation(const _KV_ENDPOINT* endpoint, std::uint8_t bus_address,
                               const operation_rules& rules, const operation_body& body) noexcept;

// Applies `rule` for a failure with `error` on a device whose state was `state_before`.
void mark_failure(rbus_device& device, failure_rule rule, errors::api_error error,
                  std::int32_t state_before) noexcept;

// Whether a connection may be made for a reader of `endpoint` at `bus_address`: a null
// endpoint or an empty address is KV_INVALID_ARGUMENT, a type other than HID and serial
// KV_UNSUPPORTED_CONNECTION_TYPE, a bus address above the type's limit
// KV_INVALID_DEVICE_ADDRESS; KV_SUCCESS otherwise.
KV_RESULT check_endpoint(const _KV_ENDPOINT* endpoint, std::uint8_t bus_address) noexcept;

} // namespace kv
