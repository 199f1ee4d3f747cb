// What sysfs tells of a hidraw node; Linux discovery and the hidraw device both ask it.
#pragma once

#include "communication/hid/report_descriptor.h"
#include "communication/sysfs_roots.h"

#include <optional>
#include <string>

namespace communication::detail {

// From the report descriptor of hidraw node `node` (its name, "hidraw3"); nullopt when the
// descriptor cannot be read or parsed.
std::optional<hid::report_capabilities> hidraw_node_capabilities(const sysfs_roots& roots,
                                                                 const std::string& node);

} // namespace communication::detail
