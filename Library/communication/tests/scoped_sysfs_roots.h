// Points endpoint discovery at a fixture tree for the lifetime of the object.
#pragma once

#include "communication/sysfs_roots.h"

namespace communication::testing {

class scoped_sysfs_roots {
public:
    scoped_sysfs_roots(std::string sys, std::string dev);
    ~scoped_sysfs_roots();
    scoped_sysfs_roots(const scoped_sysfs_roots&) = delete;
    scoped_sysfs_roots& operator=(const scoped_sysfs_roots&) = delete;

private:
    detail::sysfs_roots previous_;
};

} // namespace communication::testing
