// A reader at address 0 on a simulated line, not yet initialised, for the device functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kvsdk.h"
#include "simulated_endpoints.h"

namespace kv::testing {

using bytes = std::vector<std::uint8_t>;

class DeviceFunctions : public ::testing::Test {
protected:
    DeviceFunctions() : bus(sim.line(line_name)), reader(bus.attach(0)), endpoint(sim.endpoint(line_name)) {}

    // Records the payload of every request for `command` and answers it with `reply`.
    void capture(std::uint8_t command, bytes reply = {}) {
        reader.on(command, true, [this, reply](kv::rbus::rbus_message& m) {
            captured.push_back(m.data());
            return kvsim::simulated_reader::reply::ok(reply);
        });
    }

    static constexpr const char* line_name = "ttyKV0";
    kv::testing::simulated_endpoints sim;
    kvsim::simulated_bus& bus;
    kvsim::simulated_reader& reader;
    _KV_ENDPOINT endpoint;
    std::vector<bytes> captured;
};

} // namespace kv::testing
