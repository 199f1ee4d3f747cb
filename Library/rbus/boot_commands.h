// The boot loader's commands: switch to the boot loader, ask for its state, write a block.
// Its answers name the block it wants next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

constexpr std::size_t firmware_block_size = 32;

// The boot loader's modes in a normal answer.
enum boot_mode : std::uint8_t {
    boot_mode_busy = 1,
    boot_mode_done = 5,
    boot_mode_send_block = 0x0B,
};

struct boot_answer {
    // success (done), boot_send_block, boot_busy, or the decoded refusal
    kv::errors::api_error error;
    std::uint16_t index = 0; // the block the boot loader wants next, when it says
};

// Communication failures are raised as api_exception.
kv::errors::api_error enter_boot(rbus_device& device, communication::basic_connection& connection);
boot_answer boot_get_state(rbus_device& device, communication::basic_connection& connection);
boot_answer boot_write_block(rbus_device& device, communication::basic_connection& connection,
                             std::uint16_t index, const std::uint8_t* data, std::size_t length);

} // namespace kv::rbus
