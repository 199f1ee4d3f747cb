#include "communication/tests/scoped_sysfs_roots.h"

#include <utility>

namespace communication::testing {

scoped_sysfs_roots::scoped_sysfs_roots(std::string sys, std::string dev)
    : previous_(detail::current_sysfs_roots()) {
    detail::set_sysfs_roots({std::move(sys), std::move(dev)});
}

scoped_sysfs_roots::~scoped_sysfs_roots() {
    detail::set_sysfs_roots(previous_);
}

} // namespace communication::testing
