#include "rbus/firmware_update.h"

#include <array>

#include "errors/to_result.h"
#include "rbus/boot_commands.h"
#include "rbus/rbus_message.h"
#include "rbus/timing.h"

namespace kv::rbus {

using kv::errors::api_error;

namespace {

// Rejections or communication failures in a row that end the transfer.
constexpr int retry_limit = 3;
// Progress is reported every this many accepted blocks.
constexpr int progress_interval = 50;

enum class step { query, send, wait, done, fail };

struct progress_report {
    KV_FIRMWARE_PROGRESS callback;
    int total;
    void operator()(KV_STAGE stage, int current, int error = 0) const {
        if (callback != nullptr)
            callback(stage, current, total, error);
    }
};

// Boot commands give their refusals as values; communication failures become values too,
// because the loop retries them.
template <typename Call> boot_answer attempt(Call&& call) {
    try {
        return call();
    } catch (const kv::errors::api_exception& e) {
        return {static_cast<api_error>(e.code().value())};
    } catch (const payload_range_error&) {
        return {api_error::message_length_error};
    }
}

std::size_t read_block(std::istream& image, std::uint16_t index,
                       std::array<std::uint8_t, firmware_block_size>& block) {
    image.clear();
    // Blocks are mostly asked for in order; seeking only when needed keeps the stream's
    // buffer instead of refilling it for every block.
    const auto offset = static_cast<std::streamoff>(index) * static_cast<std::streamoff>(firmware_block_size);
    if (image.tellg() != offset)
        image.seekg(offset);
    if (!image)
        return 0;
    image.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    return static_cast<std::size_t>(image.gcount());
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
                          std::istream& image, int total_blocks, KV_FIRMWARE_PROGRESS progress) {
    const progress_report report{progress, total_blocks};
    report(STAGE_BOOT, 0);
    device.exchange_state(state_boot);

    const auto entered = enter_boot(device, connection);
    if (entered != api_error::success && entered != api_error::device_mode_conflict)
        return entered;
    restart(connection);

    std::array<std::uint8_t, firmware_block_size> block{};
    step next = step::query;
    std::uint16_t index = 0;
    bool last_block = false;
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
        boot_answer answer;
        if (performed == step::send) {
            const auto length = read_block(image, index, block);
            if (length < block.size())
                last_block = true;
            answer =
                attempt([&] { return boot_write_block(device, connection, index, block.data(), length); });
        } else {
            if (performed == step::wait)
                pause_for(current_timing().boot_busy_wait);
            answer = attempt([&] { return boot_get_state(device, connection); });
        }
        result = answer.error;

        switch (answer.error) {
        case api_error::success:
            next = step::done;
            break;
        case api_error::boot_send_block:
            if (performed == step::send && (index + 1) % progress_interval == 0)
                report(STAGE_WRITE, index + 1);
            index = answer.index;
            retries = 0;
            next = last_block ? step::done : step::send;
            break;
        case api_error::boot_busy:
            retries = 0;
            next = step::wait;
            break;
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
