// Where Linux discovery looks for sysfs and device nodes. Tests point it at a fixture tree.
#pragma once

#include <string>

namespace communication::detail {

struct sysfs_roots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

sysfs_roots current_sysfs_roots();
void set_sysfs_roots(sysfs_roots roots);

} // namespace communication::detail
