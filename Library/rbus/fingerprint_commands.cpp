#include "rbus/fingerprint_commands.h"

#include <algorithm>
#include <cstring>

#include "rbus/device_codes.h"
#include "rbus/device_command.h"
#include "rbus/exchange.h"

namespace kv::rbus {

using kv::errors::api_error;

namespace {

bool keyed(const rbus_device& device) noexcept {
    return device.state() >= state_ready;
}

rbus_message fingerprint_request(const rbus_device& device, std::uint8_t channel, std::uint8_t subcommand) {
    auto request = make_request(device, rbus_command::fingerprint);
    request.put_u8(channel).put_u8(subcommand);
    return request;
}

} // namespace

module_packet make_module_packet(std::uint16_t command) noexcept {
    module_packet p{};
    p[0] = 0x55;
    p[1] = 0xAA;
    p[2] = static_cast<std::uint8_t>(command);
    p[3] = static_cast<std::uint8_t>(command >> 8);
    std::uint16_t sum = 0;
    for (std::size_t n = 0; n < 22; ++n)
        sum = static_cast<std::uint16_t>(sum + p[n]);
    p[22] = static_cast<std::uint8_t>(sum);
    p[23] = static_cast<std::uint8_t>(sum >> 8);
    return p;
}

api_error write_module_packet(rbus_device& device, communication::basic_connection& connection,
                              std::uint8_t channel, const std::uint8_t* data, int length) {
    if (data == nullptr && length > 0)
        return api_error::argument_null;
    if (length > static_cast<int>(max_module_data))
        return api_error::argument_out_of_range;
    if (!keyed(device))
        return api_error::need_device_initialization;
    auto request = fingerprint_request(device, channel, fp_write_packet);
    if (length > 0)
        request.put_bytes(data, static_cast<std::size_t>(length));
    return send_command(device, connection, rbus_command::fingerprint, request).error;
}

api_error read_module_response(rbus_device& device, communication::basic_connection& connection,
                               std::uint8_t channel, std::uint8_t* buffer, int size, int* length) {
    if (!keyed(device))
        return api_error::need_device_initialization;
    const auto result = send_command(device, connection, rbus_command::fingerprint,
                                     fingerprint_request(device, channel, fp_read_response));
    if (result.error != api_error::success)
        return result.error;
    const auto& reply = result.reply.data();
    if (reply.size() > 2) {
        const auto available = static_cast<int>(reply.size() - 2);
        if (buffer != nullptr && size > 0)
            std::memcpy(buffer, reply.data() + 2, static_cast<std::size_t>(std::min(size, available)));
        if (length != nullptr)
            *length = available;
    }
    return api_error::success;
}

api_error read_template_chunk(rbus_device& device, communication::basic_connection& connection,
                              std::uint8_t channel, bool last, std::uint8_t index, std::uint8_t* buffer,
                              int size, int* length) {
    if (buffer == nullptr)
        return api_error::argument_null;
    if (size <= 0)
        return api_error::argument_out_of_range;
    if (!keyed(device))
        return api_error::need_device_initialization;
    auto request = fingerprint_request(device, channel, last ? fp_read_last_chunk : fp_read_chunk);
    request.put_u8(index);
    const auto traits = traits_of(rbus_command::fingerprint);
    const auto reply = exchange(connection, nullptr, request, traits.timeout_ms);
    if (reply.is_error())
        return reply_error(reply, error_style::fingerprint_chunk);
    const auto copied = std::min(size, static_cast<int>(reply.size()));
    // An empty chunk has no bytes, and its data pointer may be null.
    if (copied > 0)
        std::memcpy(buffer, reply.data().data(), static_cast<std::size_t>(copied));
    if (length != nullptr)
        *length = copied;
    return api_error::success;
}

} // namespace kv::rbus
