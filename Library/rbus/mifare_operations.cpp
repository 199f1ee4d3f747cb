#include "rbus/mifare_operations.h"

#include <algorithm>
#include <cstring>

#include "rbus/device_command.h"

namespace kv::rbus {

namespace {

constexpr std::size_t block_size = 16;
constexpr std::size_t classic_key_length = 6;

// The block commands answer at least three bytes; the two after the first are taken
// (and ignored) so that a shorter answer shows as a malformed message.
api_error expect_block_reply(command_result& result) {
    if (result.error != api_error::success)
        return result.error;
    std::uint8_t ignored[2];
    result.reply.take_at(1, ignored, sizeof ignored);
    return api_error::success;
}

} // namespace

api_error mf_authorize_classic(rbus_device& device, basic_connection& connection, std::uint8_t block,
                               std::uint8_t key_type, const void* key) {
    if (key == nullptr)
        return api_error::argument_null;
    auto request = make_request(device, rbus_command::mf_authorize_classic);
    request.put_u8(block).put_u8(key_type).put_bytes(key, classic_key_length);
    return send_command(device, connection, rbus_command::mf_authorize_classic, request).error;
}

api_error mf_read_block(rbus_device& device, basic_connection& connection, std::uint8_t block,
                        std::uint8_t flags, void* buffer, std::int32_t size) {
    auto request = make_request(device, rbus_command::mf_read_block);
    request.put_u8(block).put_u8(flags);
    auto result = send_command(device, connection, rbus_command::mf_read_block, request);
    if (result.error != api_error::success)
        return result.error;
    std::uint8_t data[block_size];
    result.reply.take(data, sizeof data);
    // A negative size names no buffer.
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, data, std::min<std::size_t>(static_cast<std::size_t>(size), block_size));
    return api_error::success;
}

api_error mf_write_block(rbus_device& device, basic_connection& connection, std::uint8_t block,
                         std::uint8_t flags, const void* data, std::int32_t size) {
    if (data == nullptr)
        return api_error::argument_null;
    if (size < static_cast<std::int32_t>(block_size))
        return api_error::argument_out_of_range;
    auto request = make_request(device, rbus_command::mf_write_block);
    request.put_u8(block).put_u8(flags).put_bytes(data, block_size);
    return send_command(device, connection, rbus_command::mf_write_block, request).error;
}

api_error read_block_direct(rbus_device& device, basic_connection& connection, _KV_CARD_MEMORY* memory,
                            const _KV_CARD_AUTH_PARAMS* params) {
    if (memory == nullptr || params == nullptr)
        return api_error::argument_null;
    _KV_CARD_AUTH_PARAMS keys;
    std::memcpy(&keys, params, sizeof keys);
    const std::uint8_t block = memory->profile_block;
    std::uint8_t data[block_size] = {};
    auto request = make_request(device, rbus_command::read_block_direct);
    request.put_u8(block).put_bytes(&keys, sizeof keys);
    api_error error = api_error::success;
    try {
        auto result = send_command(device, connection, rbus_command::read_block_direct, request);
        error = result.error;
        if (error == api_error::success) {
            auto& reply = result.reply;
            reply.skip(1);
            const std::uint8_t echoed = reply.take_u8();
            std::uint8_t received[block_size];
            reply.take(received, sizeof received);
            // Data for another block than the one asked for are not handed out.
            if (echoed == block)
                std::memcpy(data, received, sizeof data);
        }
    } catch (...) {
        const auto caught = errors::api_error_of(std::current_exception());
        if (!caught || errors::failure_loses_key(*caught))
            throw;
        error = *caught;
    }
    // A refused read hands back zeros; a lost exchange leaves the caller's record alone.
    if (!errors::failure_loses_key(error))
        std::memcpy(memory->block_data, data, sizeof data);
    return error;
}

api_error write_block_direct(rbus_device& device, basic_connection& connection, const _KV_CARD_MEMORY* memory,
                             const _KV_CARD_AUTH_PARAMS* params) {
    if (memory == nullptr || params == nullptr)
        return api_error::argument_null;
    _KV_CARD_MEMORY target;
    _KV_CARD_AUTH_PARAMS keys;
    std::memcpy(&target, memory, sizeof target);
    std::memcpy(&keys, params, sizeof keys);
    auto request = make_request(device, rbus_command::write_block_direct);
    request.put_u8(target.profile_block)
        .put_bytes(&keys, sizeof keys)
        .put_bytes(target.block_data, block_size);
    auto result = send_command(device, connection, rbus_command::write_block_direct, request);
    return expect_block_reply(result);
}

api_error write_block(rbus_device& device, basic_connection& connection, const _KV_CARD_MEMORY* memory) {
    if (memory == nullptr)
        return api_error::argument_null;
    _KV_CARD_MEMORY target;
    std::memcpy(&target, memory, sizeof target);
    auto request = make_request(device, rbus_command::write_block);
    request.put_u8(target.profile_block).put_bytes(target.block_data, block_size);
    auto result = send_command(device, connection, rbus_command::write_block, request);
    return expect_block_reply(result);
}

} // namespace kv::rbus
