#include "rbus/device_operations.h"

#include <cstring>
#include <mutex>

#include "rbus/device_command.h"
#include "rbus/key_exchange.h"

namespace kv::rbus {

api_error key_device(rbus_device& device, basic_connection& connection) {
    // The event listener exchanges with this device without its device lock; the new
    // cipher is installed under the connection lock so no exchange sees it half written.
    std::lock_guard lock(connection);
    const auto result = exchange_keys(connection, device.address());
    if (result.error == api_error::success)
        device.cipher() = result.cipher;
    return result.error;
}

api_error get_info(rbus_device& device, basic_connection& connection, _KV_DEVICE_INFO* out) {
    auto result = send_command(device, connection, rbus_command::get_info,
                               make_request(device, rbus_command::get_info));
    if (result.error != api_error::success)
        return result.error;
    std::uint8_t info[3];
    result.reply.take(info, sizeof info);
    if (out != nullptr) {
        out->address = device.address();
        std::memcpy(out->info, info, sizeof info);
    }
    return api_error::success;
}

api_error get_info_ext(rbus_device& device, basic_connection& connection, _KV_DEVICE_INFO_EXT* out) {
    auto result = send_command(device, connection, rbus_command::get_info_ext,
                               make_request(device, rbus_command::get_info_ext));
    if (result.error != api_error::success)
        return result.error;
    auto& r = result.reply;
    _KV_DEVICE_INFO_EXT info;
    info.address = device.address();
    info.serial = r.take_u32();
    info.firmware = r.take_u16();
    info.firmwareUpdateLock = r.take_u8();
    info.device_Type = r.take_u8();
    info.capabilities = r.take_u32();
    if (out != nullptr)
        *out = info;
    return api_error::success;
}

api_error get_status(rbus_device& device, basic_connection& connection, std::uint8_t* status_type,
                     std::uint8_t* pin_states, _KV_CARD_INFO* card, _KV_CARD_MEMORY* memory) {
    auto result = send_command(device, connection, rbus_command::get_status,
                               make_request(device, rbus_command::get_status));
    if (result.error != api_error::success)
        return result.error;
    auto& r = result.reply;
    const auto length = r.size();
    std::uint8_t type = 0;
    std::uint8_t pins = 0;
    _KV_CARD_INFO card_info;
    _KV_CARD_MEMORY card_memory;
    std::memset(&card_info, 0, sizeof card_info);
    std::memset(&card_memory, 0, sizeof card_memory);
    if (length == 1 || length == 9 || length == 10 || length == 26) {
        type = static_cast<std::uint8_t>(length);
        pins = r.take_u8();
        if (length >= 9) {
            card_info.cardType = r.take_u8();
            r.take(card_info.cardUid, 7);
        }
        if (length >= 10)
            card_memory.profile_block = r.take_u8();
        if (length == 26)
            r.take(card_memory.block_data, sizeof card_memory.block_data);
    }
    if (status_type != nullptr)
        *status_type = type;
    if (pin_states != nullptr)
        *pin_states = pins;
    // The reader sends 7 uid bytes; the caller's eighth byte is left as it was.
    if (card != nullptr)
        std::memcpy(card, &card_info, 8);
    if (memory != nullptr)
        *memory = card_memory;
    return api_error::success;
}

api_error set_control_output_state(rbus_device& device, basic_connection& connection, std::uint8_t v1,
                                   std::uint8_t v2, std::uint8_t v3) {
    auto request = make_request(device, rbus_command::set_control_output_state);
    request.put_u8(v1).put_u8(v2).put_u8(v3);
    return send_command(device, connection, rbus_command::set_control_output_state, request).error;
}

api_error start_codogramm(rbus_device& device, basic_connection& connection, const std::uint8_t (&p)[5]) {
    auto request = make_request(device, rbus_command::start_codogramm);
    // The reader takes the third and fourth values in swapped order.
    request.put_u8(p[0]).put_u8(p[1]).put_u8(p[3]).put_u8(p[2]).put_u8(p[4]);
    return send_command(device, connection, rbus_command::start_codogramm, request).error;
}

api_error write_codogramm(rbus_device& device, basic_connection& connection, std::uint8_t number,
                          const _KV_CODOGRAMM* codogramm) {
    if (codogramm == nullptr)
        return api_error::argument_null;
    if (number == 0 || codogramm->bit_count > 32)
        return api_error::argument_out_of_range;
    auto request = make_request(device, rbus_command::write_codogramm);
    request.put_u8(number).put_u8(codogramm->bit_count);
    if (codogramm->bit_count == 0) {
        request.put_u32(0);
    } else {
        const std::uint32_t pattern = codogramm->pattern;
        for (unsigned byte = 0; byte < (codogramm->bit_count + 7u) / 8u; ++byte)
            request.put_u8(static_cast<std::uint8_t>(pattern >> (8 * byte)));
    }
    return send_command(device, connection, rbus_command::write_codogramm, request).error;
}

} // namespace kv::rbus
