#include "events/event_listener.h"

#include <algorithm>
#include <cstring>

#include "errors/api_error.h"
#include "events/device_subscriptions.h"
#include "events/event.h"
#include "rbus/device_operations.h"

namespace kv::events {

using errors::api_error;
using namespace events;

namespace {

template <typename Call> api_error outcome_of(Call&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return errors::api_error_of(std::current_exception()).value_or(api_error::fail);
    }
}

// The pin states byte: tamper is bit 0; relay, door sensor and button are active low.
struct input_states {
    std::uint8_t tamper, relay, door_sensor, button;
};

input_states decode_pins(std::uint8_t pins) noexcept {
    return {static_cast<std::uint8_t>(pins & 1u), static_cast<std::uint8_t>((pins & 2u) ? 0 : 1),
            static_cast<std::uint8_t>((pins & 4u) ? 0 : 1), static_cast<std::uint8_t>((pins & 8u) ? 0 : 1)};
}

template <typename Event> void report_change(rbus_device& device, std::uint8_t& recorded, std::uint8_t now) {
    if (recorded == now)
        return;
    const auto change = static_cast<unsigned char>(recorded * 2 + now);
    recorded = now;
    deliver(device, std::make_shared<Event>(change));
}

} // namespace

event_listener::event_listener(std::shared_ptr<communication::basic_connection> connection,
                               std::chrono::milliseconds requested_period)
    : connection_(std::move(connection)), period_(std::max(requested_period, minimum_period)) {
    thread_ = std::thread([this] { run(); });
}

event_listener::~event_listener() {
    stop();
    entries_.clear();
}

void event_listener::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void event_listener::add_device(std::shared_ptr<rbus_device> device,
                                std::shared_ptr<communication::basic_connection> connection) {
    {
        std::lock_guard lock(mutex_);
        connection_ = std::move(connection);
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) {
            return e.device->address() == device->address();
        });
        if (it != entries_.end()) {
            it->device = std::move(device);
        } else {
            entry fresh;
            fresh.device = std::move(device);
            fresh.last_poll = clock::now();
            entries_.push_back(std::move(fresh));
        }
        changed_ = true;
    }
    wake_.notify_all();
}

void event_listener::remove_device(const rbus_device& device) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const entry& e) { return e.device.get() == &device; });
    // An idle listener lets go of the port, so a later connection of the endpoint is free.
    if (entries_.empty())
        connection_.reset();
    changed_ = true;
}

bool event_listener::change_state(rbus_device& device, std::int32_t from, std::int32_t to) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = device.compare_exchange_state(from, to);
        changed_ = true;
    }
    wake_.notify_all();
    return changed;
}

event_listener::clock::time_point event_listener::next_due() const {
    auto due = clock::time_point::max();
    for (const auto& e : entries_) {
        // An isolated reader keeps its last poll time, so it would always be due.
        const bool isolated = e.device->state() == state_isolated;
        due = std::min(due, isolated ? e.isolated_check : e.last_poll + period_);
    }
    return due;
}

void event_listener::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = [this] { return stop_ || changed_ || clock::now() >= next_due(); };
        if (const auto due = next_due(); due == clock::time_point::max())
            wake_.wait(lock, ready);
        else
            wake_.wait_until(lock, due, ready);
        if (stop_)
            return;
        ++wake_ups_;
        changed_ = false;
        for (auto& e : entries_) {
            if (clock::now() - e.last_poll >= period_)
                poll(e);
        }
    }
}

void event_listener::poll(entry& e) {
    auto& device = *e.device;
    const auto state = device.state();
    switch (state) {
    case state_isolated:
        e.isolated_check = clock::now() + period_;
        return;
    case state_ready:
        poll_status(e);
        break;
    case state_created:
    case state_needs_key_exchange:
    case state_boot:
        rekey(device, state);
        break;
    default:
        break;
    }
    e.last_poll = clock::now();
}

void event_listener::poll_status(entry& e) {
    auto& device = *e.device;
    std::uint8_t status_type = 0;
    std::uint8_t pins = 0;
    _KV_CARD_INFO card;
    std::memset(&card, 0, sizeof card);
    ++polls_;
    const auto result = outcome_of(
        [&] { return rbus::get_status(device, *connection_, &status_type, &pins, &card, nullptr); });
    if (result != api_error::success) {
        if (errors::failure_loses_key(result))
            device.drop_key();
        return;
    }

    if (status_type > 1) {
        if (!e.card_present) {
            e.card_present = 1;
            card_placed_event_data data;
            data.cardType = card.cardType;
            std::memcpy(data.uid, card.cardUid, sizeof data.uid);
            deliver(device, std::make_shared<device_card_placed_event>(data));
        }
    } else if (e.card_present) {
        e.card_present = 0;
        deliver(device, std::make_shared<device_card_removed_event>());
    }

    const auto now = decode_pins(pins);
    if (!e.first_poll_done) {
        e.tamper = now.tamper;
        e.relay = now.relay;
        e.door_sensor = now.door_sensor;
        e.button = now.button;
        e.first_poll_done = 1;
        return;
    }
    report_change<device_tamper_state_event>(device, e.tamper, now.tamper);
    report_change<device_relay_state_event>(device, e.relay, now.relay);
    report_change<device_door_sensor_state_event>(device, e.door_sensor, now.door_sensor);
    report_change<device_button_state_event>(device, e.button, now.button);
}

void event_listener::rekey(rbus_device& device, std::int32_t state) {
    ++polls_;
    if (outcome_of([&] { return rbus::key_device(device, *connection_); }) == api_error::success)
        device.compare_exchange_state(state, state_ready);
}

} // namespace kv::events
