#include "reader/boot_loader.h"

#include <algorithm>

namespace kvsim {

using kv::rbus::rbus_message;
using reply = simulated_reader::reply;

namespace {
constexpr std::size_t block_size = 32;
constexpr std::uint8_t code_unknown_command = 0x08;
constexpr std::uint8_t first_boot_command = 11;
constexpr std::uint8_t last_boot_command = 14;
} // namespace

std::optional<std::uint16_t> boot_loader::version_of(const std::vector<std::uint8_t>& image) {
    constexpr std::size_t mark = sizeof version_mark;
    if (image.size() < mark + 2 || !std::equal(version_mark, version_mark + mark, image.begin()))
        return std::nullopt;
    return static_cast<std::uint16_t>(image[mark] << 8 | image[mark + 1]);
}

void boot_loader::install(simulated_reader& reader, std::shared_ptr<void> owner) {
    reader_ = &reader;
    reader.guard([this, owner](std::uint8_t command) -> std::optional<reply> {
        if (hides_application && in_boot && (command < first_boot_command || command > last_boot_command))
            return reply::fail({code_unknown_command});
        return std::nullopt;
    });
    reader.on(13, false, [this, owner](rbus_message&) { return enter(); });
    reader.on(14, false, [this, owner](rbus_message&) { return leave(); });
    reader.on(12, false, [this, owner](rbus_message&) { return get_state(); });
    reader.on(11, false, [this, owner](rbus_message& m) { return write_block(m); });
}

reply boot_loader::encode(const answer& a) {
    std::vector<std::uint8_t> payload{a.code, static_cast<std::uint8_t>(a.index),
                                      static_cast<std::uint8_t>(a.index >> 8)};
    return a.error ? reply::fail(std::move(payload)) : reply::ok(std::move(payload));
}

reply boot_loader::enter() {
    if (refuse_enter)
        return reply::fail({*refuse_enter});
    if (in_boot)
        return conflict_as_error ? reply::fail({switched}) : reply::ok({switched});
    in_boot = true;
    image_.clear();
    blocks_written_.clear();
    next_index_ = 0;
    complete_ = false;
    return reply::ok();
}

reply boot_loader::leave() {
    if (conflict_as_error && !in_boot)
        return reply::fail({switched});
    in_boot = false;
    if (const auto version = version_of(image_); version && complete_)
        reader_->identity().firmware = *version;
    return conflict_as_error ? reply::ok() : reply::ok({switched});
}

reply boot_loader::own_answer() const {
    return encode(answer::mode(complete_ ? mode_done : mode_send_block, next_index_));
}

reply boot_loader::get_state() {
    ++state_queries_;
    if (!in_boot)
        return reply::fail({code_not_in_boot});
    if (busy_forever)
        return encode(answer::mode(mode_busy, next_index_));
    if (!script.empty()) {
        const auto a = script.front();
        script.pop_front();
        return encode(a);
    }
    return own_answer();
}

reply boot_loader::write_block(rbus_message& request) {
    if (!in_boot)
        return reply::fail({code_not_in_boot});
    const std::uint16_t index = request.take_u16();
    std::vector<std::uint8_t> data(request.remaining());
    request.take(data.data(), data.size());
    blocks_written_.push_back(index);
    if (busy_forever)
        return encode(answer::mode(mode_busy, next_index_));

    std::optional<answer> scripted;
    if (!script.empty()) {
        scripted = script.front();
        script.pop_front();
        if (scripted->error || scripted->code == mode_busy)
            return encode(*scripted);
    }

    const std::size_t offset = static_cast<std::size_t>(index) * block_size;
    if (image_.size() < offset + data.size())
        image_.resize(offset + data.size());
    std::copy(data.begin(), data.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset));
    if (data.size() < block_size)
        image_.resize(offset + data.size());
    next_index_ = static_cast<std::uint16_t>(index + 1);
    complete_ = data.size() < block_size || (expected_size && image_.size() >= *expected_size);
    return scripted ? encode(*scripted) : own_answer();
}

} // namespace kvsim
