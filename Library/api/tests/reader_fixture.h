// One simulated line with a reader at address 0 behind the library's tables, and the
// helpers the settings and card tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/device_table.h"
#include "kvsdk.h"
#include "simulated_endpoints.h"

namespace kv::testing {

using bytes = std::vector<std::uint8_t>;

class ReaderFixture : public ::testing::Test {
protected:
    ReaderFixture() : bus(sim.line(line_name)), reader(bus.attach(0)), endpoint(sim.endpoint(line_name)) {}

    kvsim::reader_state& state() { return reader.state(); }
    std::size_t wire() { return sim.writes(line_name); }
    // The state of the library's device object (0 when it has none).
    std::int32_t device_state(std::uint8_t address = 0) {
        const auto device = kv::devices().find_device(ET_SERIAL, line_name, address, false);
        return device ? device->state() : 0;
    }
    void place(std::shared_ptr<kvsim::cards::card> card) {
        auto hold = bus.hold();
        state().place(std::move(card));
    }
    void remove_card() {
        auto hold = bus.hold();
        state().remove();
    }

    static constexpr const char* line_name = "ttyKV7";
    simulated_endpoints sim;
    kvsim::simulated_bus& bus;
    kvsim::simulated_reader& reader;
    _KV_ENDPOINT endpoint;
};

} // namespace kv::testing
