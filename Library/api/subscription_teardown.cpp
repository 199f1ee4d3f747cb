#include "api/subscription_teardown.h"

namespace kv {

// Subscriptions hold no device or listener yet, so there is nothing to detach.
void tear_down_subscription(resource&) {}

} // namespace kv
