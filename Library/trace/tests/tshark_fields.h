// Reads a capture back through tshark with the kvbus dissector loaded.
#pragma once

#include <string>
#include <vector>

namespace kv::testing {

// Path of tshark, empty when it is not installed.
std::string tshark_path();

// One row per packet that passes `filter` (a display filter, may be empty), one column per
// field; a field absent from a packet is an empty string.
std::vector<std::vector<std::string>> tshark_rows(const std::string& capture,
                                                  const std::vector<std::string>& fields,
                                                  const std::string& filter = {});

// A file name in a directory of this process, removed with its files when the process ends.
std::string scratch_capture(const std::string& name);

} // namespace kv::testing
