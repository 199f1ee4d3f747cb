// Writes a whole file under its final name in one step, readable by its owner only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvsdk.h"

namespace kv {

// The bytes go to a temporary file in the same folder, which then replaces `path`: a
// failure leaves any previous file as it was and no temporary behind.
// KV_FILE_NOT_FOUND when nothing can be created at `path`; KV_FAIL when the bytes cannot
// be written whole.
KV_RESULT replace_file(const char* path, const std::uint8_t* data, std::size_t size);

} // namespace kv
