// Reads a firmware image file whole before the reader is touched, so a file that changes
// or fails later cannot cut the transfer short.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kvsdk.h"
#include "rbus/firmware_update.h"

namespace kv {

struct firmware_image {
    // KV_SUCCESS, KV_FILE_NOT_FOUND for a path that is not a readable regular file, or
    // KV_INVALID_ARGUMENT for an empty image or one longer than the block numbering reaches.
    KV_RESULT result = KV_SUCCESS;
    std::vector<std::uint8_t> bytes;
};

// Never blocks on a FIFO or a device node: those are refused without being read.
firmware_image load_firmware_image(const char* path);

// The platform-free half of loading: `read_some(buffer, size)` gives the bytes read, 0 at the end
// of the file or a negative number on failure. Reads up to one byte more than an image may have,
// then judges the size.
template <typename ReadSome> firmware_image read_firmware_image(ReadSome&& read_some) {
    firmware_image image;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    while (image.bytes.size() <= rbus::max_firmware_image_size) {
        const long n = read_some(chunk.data(), chunk.size());
        if (n < 0)
            return {KV_FILE_NOT_FOUND, {}};
        if (n == 0)
            break;
        image.bytes.insert(image.bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    if (image.bytes.empty() || image.bytes.size() > rbus::max_firmware_image_size)
        return {KV_INVALID_ARGUMENT, {}};
    return image;
}

} // namespace kv
