// Device events: a type code that is a single bit (so a mask can select any set of them)
// and an optional payload. Events are shared between queues and the slot of the thread
// that took them last.
#pragma once

#include <cstdint>
#include <memory>

namespace kv::events {

class event {
public:
    // The payload, or null for events without one.
    virtual const void* payload() const noexcept = 0;
    virtual ~event() = default;
};

template <typename Code> class basic_event : public event {
public:
    explicit basic_event(Code type) noexcept : type_(type) {}
    Code type() const noexcept { return type_; }

private:
    Code type_;
};

using shared_event = std::shared_ptr<basic_event<unsigned int>>;

template <typename T> class typed_event : public basic_event<unsigned int> {
public:
    typed_event(unsigned int type, T value) noexcept : basic_event(type), value_(value) {}
    const void* payload() const noexcept override { return &value_; }
    const T& value() const noexcept { return value_; }

private:
    T value_;
};

template <> class typed_event<void> : public basic_event<unsigned int> {
public:
    using basic_event::basic_event;
    const void* payload() const noexcept override { return nullptr; }
};

namespace events {

enum event_type : unsigned int {
    card_placed = 2,
    card_removed = 4,
    relay_state = 8,
    tamper_state = 16,
    button_state = 32,
    door_sensor_state = 64,
};

#pragma pack(push, 1)
// The first 8 bytes of a card record: card type and the 7 UID bytes.
struct card_placed_event_data {
    std::uint8_t cardType;
    std::uint8_t uid[7];
};
#pragma pack(pop)
static_assert(sizeof(card_placed_event_data) == 8);

class device_card_placed_event final : public typed_event<card_placed_event_data> {
public:
    explicit device_card_placed_event(const card_placed_event_data& data) noexcept
        : typed_event(card_placed, data) {}
};

class device_card_removed_event final : public typed_event<void> {
public:
    device_card_removed_event() noexcept : typed_event(card_removed) {}
};

// Input state changes carry one byte: previous state x 2 + new state.
template <event_type Type> class device_state_event final : public typed_event<unsigned char> {
public:
    explicit device_state_event(unsigned char change) noexcept : typed_event(Type, change) {}
};

using device_relay_state_event = device_state_event<relay_state>;
using device_tamper_state_event = device_state_event<tamper_state>;
using device_button_state_event = device_state_event<button_state>;
using device_door_sensor_state_event = device_state_event<door_sensor_state>;

} // namespace events
} // namespace kv::events
