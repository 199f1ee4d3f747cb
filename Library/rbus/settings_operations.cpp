#include "rbus/settings_operations.h"

#include <algorithm>
#include <cstring>

#include "rbus/device_command.h"

namespace kv::rbus {

namespace {

// The default-settings flag of the settings record; a block read from the reader always
// reports it set, so writing the record back never resets the reader by accident.
constexpr std::size_t default_settings_flag = 3;

} // namespace

api_error settings_access(rbus_device& device, basic_connection& connection, settings_mode mode,
                          std::uint16_t pin) {
    auto request = make_request(device, rbus_command::settings_access);
    request.put_u8(static_cast<std::uint8_t>(mode)).put_u16(pin);
    return send_command(device, connection, rbus_command::settings_access, request).error;
}

api_error read_settings_block(rbus_device& device, basic_connection& connection, std::uint8_t bank,
                              std::uint16_t block, void* buffer, std::int32_t size) {
    auto request = make_request(device, rbus_command::read_settings_block);
    request.put_u8(bank).put_u16(block);
    auto result = send_command(device, connection, rbus_command::read_settings_block, request);
    if (result.error != api_error::success)
        return result.error;
    auto& reply = result.reply;
    reply.take_u8();  // bank, not compared
    reply.take_u16(); // block, not compared
    std::uint8_t data[settings_block_size];
    reply.take(data, sizeof data);
    if (buffer != nullptr && size > 0) {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memcpy(out, data, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof data));
        if (bank == 0 && block == 0 && size >= 4)
            out[default_settings_flag] = 1;
    }
    return api_error::success;
}

api_error write_settings_block(rbus_device& device, basic_connection& connection, std::uint8_t bank,
                               std::uint16_t block, const void* data, std::int32_t size) {
    if (data == nullptr)
        return api_error::argument_null;
    if (size <= 0)
        return api_error::argument_out_of_range;
    std::uint8_t padded[settings_block_size] = {};
    std::memcpy(padded, data, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof padded));
    auto request = make_request(device, rbus_command::write_settings_block);
    request.put_u8(bank).put_u16(block).put_bytes(padded, sizeof padded);
    return send_command(device, connection, rbus_command::write_settings_block, request).error;
}

api_error set_cards_mask(rbus_device& device, basic_connection& connection, std::uint8_t mask) {
    auto request = make_request(device, rbus_command::set_cards_mask);
    request.put_u8(mask);
    return send_command(device, connection, rbus_command::set_cards_mask, request).error;
}

api_error clear_profiles(rbus_device& device, basic_connection& connection) {
    if (device.state() < state_ready)
        return api_error::need_device_initialization;
    return send_command(device, connection, rbus_command::profiles,
                        make_request(device, rbus_command::profiles))
        .error;
}

api_error write_profile(rbus_device& device, basic_connection& connection, std::uint8_t profile,
                        std::uint8_t block, const _KV_CARD_AUTH_PARAMS* params) {
    if (params == nullptr)
        return api_error::argument_null;
    _KV_CARD_AUTH_PARAMS copy;
    std::memcpy(&copy, params, sizeof copy);
    auto request = make_request(device, rbus_command::profiles);
    request.put_u8(profile).put_u8(block).put_bytes(&copy, sizeof copy);
    return send_command(device, connection, rbus_command::profiles, request).error;
}

} // namespace kv::rbus
