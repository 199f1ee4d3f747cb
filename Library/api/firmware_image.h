// Reads a firmware image file whole before the reader is touched, so a file that changes
// or fails later cannot cut the transfer short.
#pragma once

#include <cstdint>
#include <vector>

#include "kvsdk.h"

namespace kv {

struct firmware_image {
    // KV_SUCCESS, KV_FILE_NOT_FOUND for a path that is not a readable regular file, or
    // KV_INVALID_ARGUMENT for an empty image or one longer than the block numbering reaches.
    KV_RESULT result = KV_SUCCESS;
    std::vector<std::uint8_t> bytes;
};

// Never blocks on a FIFO or a device node: those are refused without being read.
firmware_image load_firmware_image(const char* path);

} // namespace kv
