#include "rbus/boot_commands.h"

#include "rbus/device_codes.h"
#include "rbus/device_command.h"

namespace kv::rbus {

using kv::errors::api_error;

namespace {

boot_answer decode_answer(command_result result) {
    auto& reply = result.reply;
    if (result.error != api_error::success) {
        boot_answer answer{result.error};
        if (reply.size() > 2) {
            reply.skip(1);
            answer.index = reply.take_u16();
        }
        return answer;
    }
    const std::uint8_t mode = reply.take_u8();
    const std::uint16_t index = reply.take_u16();
    switch (mode) {
    case boot_mode_done:
        return {api_error::success, index};
    case boot_mode_send_block:
        return {api_error::boot_send_block, index};
    case boot_mode_busy:
        return {api_error::boot_busy, index};
    default:
        return {api_error::fail, index};
    }
}

} // namespace

api_error enter_boot(rbus_device& device, communication::basic_connection& connection) {
    return send_command(device, connection, rbus_command::enter_boot,
                        make_request(device, rbus_command::enter_boot))
        .error;
}

boot_answer boot_get_state(rbus_device& device, communication::basic_connection& connection) {
    return decode_answer(send_command(device, connection, rbus_command::boot_get_state,
                                      make_request(device, rbus_command::boot_get_state)));
}

boot_answer boot_write_block(rbus_device& device, communication::basic_connection& connection,
                             std::uint16_t index, const std::uint8_t* data, std::size_t length) {
    auto request = make_request(device, rbus_command::boot_write_block);
    request.put_u16(index);
    if (length != 0)
        request.put_bytes(data, length);
    return decode_answer(send_command(device, connection, rbus_command::boot_write_block, request));
}

} // namespace kv::rbus
