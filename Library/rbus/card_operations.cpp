#include "rbus/card_operations.h"

#include <algorithm>
#include <cstring>

#include "rbus/device_command.h"
#include "rbus/exchange.h"
#include "rbus/rbus_codec.h"

namespace kv::rbus {

namespace {

constexpr std::uint8_t status_no_card = 1;
constexpr std::uint8_t status_card_code = 9;
constexpr std::size_t uid_length = 10;
constexpr std::size_t aes_key_length = 16;

// Copies an answer by the rule of RATS and the ISO exchange: n = min(size, answer length)
// compared unsigned, copied when there is a buffer of positive size, and reported as length.
void deliver(const rbus_message& reply, void* buffer, std::int32_t size, std::int32_t* length) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::uint32_t>(size), reply.size());
    // An empty answer has no data pointer to copy from.
    if (buffer != nullptr && size > 0 && n > 0)
        std::memcpy(buffer, reply.data().data(), n);
    if (length != nullptr)
        *length = static_cast<std::int32_t>(n);
}

} // namespace

api_error get_card(rbus_device& device, basic_connection& connection, std::uint8_t* status, void* buffer,
                   std::int32_t size, std::int32_t* length) {
    const std::uint8_t poll[2] = {device.address(), static_cast<std::uint8_t>(15 - device.address())};
    std::uint8_t received[max_frame];
    const std::size_t count =
        raw_exchange(connection, poll, sizeof poll, received, sizeof received, card_poll_timeout_ms);
    if (count == 1 && received[0] == 0) {
        if (status != nullptr)
            *status = status_no_card;
        if (length != nullptr)
            *length = 0;
        return api_error::success;
    }
    // A negative size names no buffer: nothing is zeroed or copied.
    if (buffer != nullptr && size > 0) {
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        std::memcpy(buffer, received, std::min(static_cast<std::size_t>(size), count));
    }
    if (status != nullptr)
        *status = status_card_code;
    if (length != nullptr)
        *length = static_cast<std::int32_t>(count);
    return api_error::success;
}

api_error reset_field(rbus_device& device, basic_connection& connection) {
    return send_command(device, connection, rbus_command::reset_field,
                        make_request(device, rbus_command::reset_field))
        .error;
}

api_error iso_ras(rbus_device& device, basic_connection& connection, std::uint16_t* sak, std::uint16_t* atqa,
                  void* uid, std::int32_t size) {
    auto result =
        send_command(device, connection, rbus_command::iso_ras, make_request(device, rbus_command::iso_ras));
    if (result.error != api_error::success)
        return result.error;
    auto& reply = result.reply;
    const std::uint16_t sak_value = reply.take_u16();
    const std::uint16_t atqa_value = reply.take_u16();
    std::uint8_t uid_bytes[uid_length];
    reply.take(uid_bytes, sizeof uid_bytes);
    if (sak != nullptr)
        *sak = sak_value;
    if (atqa != nullptr)
        *atqa = atqa_value;
    if (uid != nullptr && size > 0)
        std::memcpy(uid, uid_bytes, std::min<std::size_t>(static_cast<std::size_t>(size), uid_length));
    return api_error::success;
}

api_error iso_rats(rbus_device& device, basic_connection& connection, void* buffer, std::int32_t size,
                   std::int32_t* length) {
    auto result = send_command(device, connection, rbus_command::iso_rats,
                               make_request(device, rbus_command::iso_rats));
    if (result.error != api_error::success)
        return result.error;
    deliver(result.reply, buffer, size, length);
    return api_error::success;
}

api_error iso_exchange(rbus_device& device, basic_connection& connection, const void* command,
                       std::int32_t command_length, void* response, std::int32_t size, std::int32_t* length) {
    if (command == nullptr)
        return api_error::argument_null;
    // One frame carries at most 255 payload bytes; a longer command cannot be sent whole.
    if (command_length <= 0 || static_cast<std::size_t>(command_length) > max_payload)
        return api_error::argument_out_of_range;
    auto request = make_request(device, rbus_command::iso_exchange);
    request.put_bytes(command, static_cast<std::size_t>(command_length));
    auto result = send_command(device, connection, rbus_command::iso_exchange, request);
    if (result.error != api_error::success)
        return result.error;
    deliver(result.reply, response, size, length);
    return api_error::success;
}

api_error iso_auth(rbus_device& device, basic_connection& connection, std::uint16_t key_number,
                   const void* key, std::int32_t key_length) {
    if (key == nullptr)
        return api_error::argument_null;
    if (key_length <= 0)
        return api_error::argument_out_of_range;
    std::uint8_t padded[aes_key_length] = {};
    std::memcpy(padded, key, std::min<std::size_t>(static_cast<std::size_t>(key_length), aes_key_length));
    auto request = make_request(device, rbus_command::iso_auth);
    request.put_u16(key_number).put_bytes(padded, sizeof padded);
    return send_command(device, connection, rbus_command::iso_auth, request).error;
}

} // namespace kv::rbus
