// Objects the host addresses by handle: endpoint lists, device lists, subscriptions.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace kv {

enum resource_tag : std::uint32_t {
    endpoint_list_tag = 100,
    device_list_tag = 101,
    subscription_tag = 103,
};

template <typename Tag> class basic_resource {
public:
    explicit basic_resource(Tag tag) : tag_(tag) {}
    virtual ~basic_resource() = default;
    Tag tag() const noexcept { return tag_; }

private:
    Tag tag_;
};

class resource : public basic_resource<unsigned> {
public:
    using basic_resource::basic_resource;
    virtual void* get() noexcept = 0;
};

template <typename T> class typed_resource final : public resource {
public:
    typed_resource(unsigned tag, T value) : resource(tag), value_(std::move(value)) {}
    void* get() noexcept override { return &value_; }
    T& value() noexcept { return value_; }

private:
    T value_;
};

using shared_resource = std::shared_ptr<resource>;

} // namespace kv
