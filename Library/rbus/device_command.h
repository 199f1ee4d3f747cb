// Sends one command of the command set to a device, with the cipher and time-out the
// command table gives it, and turns an error reply into its api_error.
#pragma once

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "rbus/rbus_command.h"
#include "rbus/rbus_device.h"
#include "rbus/rbus_message.h"

namespace kv::rbus {

struct command_result {
    kv::errors::api_error error; // success, or the device's refusal
    rbus_message reply;
};

// A request for `command` addressed to `device`.
inline rbus_message make_request(const rbus_device& device, rbus_command command) {
    return rbus_message(device.address(), command_code(command));
}

command_result send_command(rbus_device& device, communication::basic_connection& connection,
                            rbus_command command, const rbus_message& request);

} // namespace kv::rbus
