#include "rbus/device_command.h"

#include "rbus/device_codes.h"
#include "rbus/exchange.h"

namespace kv::rbus {

command_result send_command(rbus_device& device, communication::basic_connection& connection,
                            rbus_command command, const rbus_message& request) {
    const auto traits = traits_of(command);
    auto reply =
        exchange(connection, traits.enciphered ? &device.cipher() : nullptr, request, traits.timeout_ms);
    if (reply.is_error())
        return {reply_error(reply, traits.errors), std::move(reply)};
    return {kv::errors::api_error::success, std::move(reply)};
}

} // namespace kv::rbus
