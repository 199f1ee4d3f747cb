// Frame trace of the direct link and the firmware loader: one process-wide capture that the
// program switches on; while it is off the link's hooks cost one test of a pointer.
#pragma once

#include "trace/capture_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts writing every frame of the link and the loader to `path` (created 0600, replacing a
// capture already running). PINs, card keys and fingerprint templates are masked unless `secrets`. Throws
// std::system_error when the file cannot be created.
void KvStartFrameTrace(const std::string& path, bool secrets);
void KvStopFrameTrace();

// The hooks, called only while kv::trace::active() is set.
void KvTraceRequest(kv::trace::capture_file& capture, const std::string& port, kv::trace::transport via,
                    const std::vector<std::uint8_t>& frame);
// What came back for `request`, judged by the frame rules: a whole frame with a good CRC for the
// request's command is accepted, an error reply included.
void KvTraceAnswer(kv::trace::capture_file& capture, const std::string& port, kv::trace::transport via,
                   const std::vector<std::uint8_t>& request, const std::uint8_t* answer,
                   std::size_t received);
