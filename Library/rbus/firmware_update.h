// Loads a firmware image through the reader's boot loader, block by block in the order the
// boot loader asks for them, with retries and progress reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "kvsdk.h"
#include "rbus/boot_commands.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

// Block indexes are 16-bit: a longer image would wrap and overwrite its own start.
constexpr std::size_t max_firmware_blocks = 0x10000;
constexpr std::size_t max_firmware_image_size = max_firmware_blocks * firmware_block_size;

// Number of 32-byte blocks of an image of `size` bytes.
std::int64_t firmware_block_count(std::uint64_t size) noexcept;

// Runs the whole update on a device whose lock the caller holds: boot loader switch,
// transfer and the final restart. `image` holds the whole file, at most
// max_firmware_image_size bytes.
kv::errors::api_error update_firmware(rbus_device& device, communication::basic_connection& connection,
                                      std::span<const std::uint8_t> image, KV_FIRMWARE_PROGRESS progress);

} // namespace kv::rbus
