// Closing a subscription handle detaches its queue from the device and the listener.
#pragma once

#include "api/resource.h"

namespace kv {

void tear_down_subscription(resource& subscription);

} // namespace kv
