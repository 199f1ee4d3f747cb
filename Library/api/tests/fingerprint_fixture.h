// A reader at address 0 with a fingerprint module on a simulated line, initialised, with the
// module's waits shortened and a folder of the test's own for template files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kvsdk.h"
#include "rbus/timing.h"
#include "reader/reader_peripherals.h"
#include "simulated_endpoints.h"
#include "test_folder.h"

namespace kv::testing {

using bytes = std::vector<std::uint8_t>;

class Fingerprint : public ::testing::Test {
protected:
    Fingerprint()
        : bus(sim.line(line_name)), reader(bus.attach(0)), module(kvsim::peripherals_of(reader).fingerprint),
          endpoint(sim.endpoint(line_name)) {
        kv::timing fast;
        fast.fingerprint_poll = std::chrono::milliseconds(1);
        fast.enrolment_limit = std::chrono::milliseconds(300);
        fast.template_wait_limit = std::chrono::milliseconds(300);
        kv::set_timing(fast);
    }
    ~Fingerprint() override { kv::set_timing({}); }
    void SetUp() override { ASSERT_EQ(KV_InitDevice(&endpoint, 0), KV_SUCCESS); }

    // The 498 bytes a caller gets of the module's template.
    bytes expected_template() const {
        const auto& t = module.enrolled_template();
        return bytes(t.begin() + 8, t.begin() + 506);
    }

    static constexpr const char* line_name = "ttyFP0";
    kv::testing::simulated_endpoints sim;
    kvsim::simulated_bus& bus;
    kvsim::simulated_reader& reader;
    kvsim::fingerprint_module& module;
    _KV_ENDPOINT endpoint;
    test_folder scratch{"kv_fingerprint"};
    const std::filesystem::path& folder = scratch.path();
};

} // namespace kv::testing
