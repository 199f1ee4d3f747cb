#include "api/subscription_teardown.h"

#include <mutex>

#include "events/device_subscriptions.h"
#include "events/subscription_record.h"
#include "events/subscription_table.h"

namespace kv {

void tear_down_subscription(resource& subscription) {
    auto& record = static_cast<typed_resource<events::subscription_record>&>(subscription).value();
    record.subscription->queue()->close();
    // Under the table mutex, so a concurrent KV_Subscribe on the same reader cannot have
    // its fresh listener entry removed by this one.
    auto& table = events::subscriptions();
    std::lock_guard table_lock(table.mutex());
    if (!events::detach(*record.device, record.subscription))
        return;
    if (const auto listener = table.find_locked(record.connection_key))
        listener->remove_device(*record.device);
}

} // namespace kv
