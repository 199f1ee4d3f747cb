#include "communication/sysfs_roots.h"

#include <mutex>
#include <utility>

namespace communication::detail {

namespace {

std::mutex roots_mutex;
sysfs_roots roots;

} // namespace

sysfs_roots current_sysfs_roots() {
    std::lock_guard guard(roots_mutex);
    return roots;
}

void set_sysfs_roots(sysfs_roots replacement) {
    std::lock_guard guard(roots_mutex);
    roots = std::move(replacement);
}

} // namespace communication::detail
