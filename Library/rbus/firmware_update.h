// Loads a firmware image through the reader's boot loader, block by block in the order the
// boot loader asks for them, with retries and progress reports.
#pragma once

#include <cstdint>
#include <istream>

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"
#include "kvsdk.h"
#include "rbus/rbus_device.h"

namespace kv::rbus {

// Number of 32-byte blocks of an image of `size` bytes.
std::int64_t firmware_block_count(std::uint64_t size) noexcept;

// Runs the whole update on a device whose lock the caller holds: boot loader switch,
// transfer and the final restart. `image` is read at the block the boot loader names.
kv::errors::api_error update_firmware(rbus_device& device, communication::basic_connection& connection,
                                      std::istream& image, int total_blocks, KV_FIRMWARE_PROGRESS progress);

} // namespace kv::rbus
