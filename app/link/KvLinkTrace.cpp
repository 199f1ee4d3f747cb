#include "KvLinkTrace.h"

#include "KvLinkFrame.h"

#include "rbus/frame_trace.h"

#include <algorithm>

void KvStartFrameTrace(const std::string& path, bool secrets) {
    kv::trace::start(path, secrets);
}

void KvStopFrameTrace() {
    kv::trace::stop();
}

void KvTraceRequest(kv::trace::capture_file& capture, const std::string& port, kv::trace::transport via,
                    const std::vector<std::uint8_t>& frame) {
    kv::rbus::trace_plain(capture, port, via, kv::trace::direction::to_reader,
                          kv::trace::frame_status::accepted, frame.data(), frame.size(), frame.data(),
                          frame.size());
}

void KvTraceAnswer(kv::trace::capture_file& capture, const std::string& port, kv::trace::transport via,
                   const std::vector<std::uint8_t>& request, const std::uint8_t* answer,
                   std::size_t received) {
    if (received == 0 || request.empty())
        return;
    const TKvAnswerCheck check = KvCheckAnswer(request[0], answer, received);
    auto status = kv::trace::frame_status::accepted;
    switch (check.Fault) {
    case TKvAnswerFault::None:
    case TKvAnswerFault::ErrorReply:
        break;
    case TKvAnswerFault::Incomplete:
        status = kv::trace::frame_status::incomplete;
        break;
    case TKvAnswerFault::BadCrc:
        status = kv::trace::frame_status::bad_frame_crc;
        break;
    case TKvAnswerFault::OtherCommand:
        status = kv::trace::frame_status::wrong_reply;
        break;
    }
    // A HID report is padded past the frame: only the frame it announces is recorded.
    const std::size_t length = check.Announced > 0 ? std::min(received, check.Announced) : received;
    kv::rbus::trace_plain(capture, port, via, kv::trace::direction::from_reader, status, request.data(),
                          request.size(), answer, length);
}
