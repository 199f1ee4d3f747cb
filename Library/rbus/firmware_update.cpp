#include "rbus/firmware_update.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "errors/to_result.h"
#include "rbus/rbus_message.h"
#include "rbus/timing.h"

namespace kv::rbus {

using kv::errors::api_error;

namespace {

// Rejections or communication failures in a row that end the transfer.
constexpr int retry_limit = 3;
// Progress is reported every this many accepted blocks.
constexpr int progress_interval = 50;
constexpr std::uint16_t last_block_index = max_firmware_blocks - 1;

enum class step { query, send, wait, done, fail };

struct progress_report {
    KV_FIRMWARE_PROGRESS callback;
    int total;
    void operator()(KV_STAGE stage, int current, int error = 0) const {
        if (callback != nullptr)
            callback(stage, current, total, error);
    }
};

struct image_block {
    std::span<const std::uint8_t> bytes;
    // Nothing of the image follows: a short block, the empty one right after an image of
    // whole blocks, or the last block the 16-bit numbering can reach.
    bool final;
};

// nullopt when the block starts beyond the image's end: the boot loader wants an image
// longer than this one.
std::optional<image_block> block_at(std::span<const std::uint8_t> image, std::uint16_t index) {
    const std::size_t offset = static_cast<std::size_t>(index) * firmware_block_size;
    if (offset > image.size())
        return std::nullopt;
    const auto bytes = image.subspan(offset, std::min(firmware_block_size, image.size() - offset));
    return image_block{bytes, bytes.size() < firmware_block_size || index == last_block_index};
}

// Boot commands give their refusals as values; communication failures become values too,
// because the loop retries them.
template <typename Call> boot_answer attempt(Call&& call) {
    try {
        return call();
    } catch (...) {
        if (const auto error = kv::errors::api_error_of(std::current_exception()))
            return {*error};
        throw;
    }
}

// The reader restarts; the next exchange opens the connection again.
void restart(communication::basic_connection& connection) {
    if (connection.is_open())
        connection.close();
    pause_for(current_timing().boot_restart);
}

} // namespace

std::int64_t firmware_block_count(std::uint64_t size) noexcept {
    return static_cast<std::int64_t>((size + firmware_block_size - 1) / firmware_block_size);
}

api_error update_firmware(rbus_device& device, communication::basic_connection& connection,
                          std::span<const std::uint8_t> image, KV_FIRMWARE_PROGRESS progress) {
    const progress_report report{progress, static_cast<int>(firmware_block_count(image.size()))};
    report(STAGE_BOOT, 0);
    device.exchange_state(state_boot);

    const auto entered = enter_boot(device, connection);
    if (entered != api_error::success && entered != api_error::device_mode_conflict)
        return entered;
    restart(connection);

    const auto busy_limit = current_timing().boot_busy_limit;
    // Since when the boot loader has answered "busy" without a break; a plain pair because
    // GCC 12 misreads an optional time point here as used uninitialised.
    bool busy = false;
    std::chrono::steady_clock::time_point busy_since{};
    step next = step::query;
    std::uint16_t index = 0;
    int retries = 0;
    api_error result = api_error::success;
    for (;;) {
        if (retries >= retry_limit)
            next = step::fail;
        if (next == step::done) {
            result = api_error::success;
            break;
        }
        if (next == step::fail)
            break;

        const step performed = next;
        bool sent_final = false;
        boot_answer answer;
        if (performed == step::send) {
            const auto block = block_at(image, index);
            if (!block) {
                result = api_error::firmware_mismatch;
                break;
            }
            sent_final = block->final;
            answer = attempt([&] {
                return boot_write_block(device, connection, index, block->bytes.data(), block->bytes.size());
            });
        } else {
            if (performed == step::wait)
                pause_for(current_timing().boot_busy_wait);
            answer = attempt([&] { return boot_get_state(device, connection); });
        }
        result = answer.error;
        if (answer.error != api_error::boot_busy)
            busy = false;

        switch (answer.error) {
        case api_error::success:
            next = step::done;
            break;
        case api_error::boot_send_block:
            // Asked for the block just sent: it was not taken, which counts like a refusal, so a
            // boot loader that asks for one block forever ends the update.
            if (performed == step::send && answer.index == index) {
                ++retries;
                result = api_error::fail;
                next = step::send;
                break;
            }
            if (performed == step::send && (index + 1) % progress_interval == 0)
                report(STAGE_WRITE, index + 1);
            retries = 0;
            // Complete only once the boot loader took the final block itself; what it asks
            // for after that lies beyond the image.
            if (sent_final) {
                next = step::done;
                break;
            }
            index = answer.index;
            next = step::send;
            break;
        case api_error::boot_busy: {
            retries = 0;
            const auto now = std::chrono::steady_clock::now();
            if (!busy)
                busy_since = now;
            busy = true;
            if (now - busy_since >= busy_limit) {
                result = api_error::fail;
                next = step::fail;
            } else {
                next = step::wait;
            }
            break;
        }
        case api_error::boot_repeat_block:
            // A block the boot loader refused is sent again, the final one too; refusals in
            // a row count, so a block that never gets through ends the update.
            ++retries;
            next = step::send;
            break;
        case api_error::firmware_mismatch:
            next = step::fail;
            break;
        case api_error::port_disconnected:
        case api_error::device_no_respond:
            ++retries;
            restart(connection);
            next = step::query;
            break;
        default:
            ++retries;
            next = step::query;
            break;
        }
    }

    const auto code = static_cast<int>(kv::errors::to_result(result));
    if (result == api_error::success)
        report(STAGE_COMPLETE, index + 1);
    else
        report(STAGE_COMPLETE_ERROR, index + 1, code);
    restart(connection);
    return result;
}

} // namespace kv::rbus
