#include "reader/reader_peripherals.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace kvsim {

namespace {

// The peripherals are owned by the reader's command handlers; this only finds them.
struct registry {
    std::mutex mutex;
    std::map<const simulated_reader*, std::weak_ptr<reader_peripherals>> entries;
};

registry& peripherals_registry() {
    static registry r;
    return r;
}

} // namespace

void install_peripherals(simulated_reader& reader) {
    auto peripherals = std::make_shared<reader_peripherals>();
    peripherals->boot.install(reader, peripherals);
    peripherals->fingerprint.install(reader, peripherals);
    auto& r = peripherals_registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.entries, [](const auto& e) { return e.second.expired(); });
    r.entries[&reader] = peripherals;
}

reader_peripherals& peripherals_of(simulated_reader& reader) {
    auto& r = peripherals_registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(&reader);
    const auto found = it == r.entries.end() ? nullptr : it->second.lock();
    if (!found)
        throw std::out_of_range("simulated reader has no peripherals");
    return *found;
}

} // namespace kvsim
