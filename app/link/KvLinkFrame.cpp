#include "KvLinkFrame.h"

#include "rbus/crc8.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_message.h"

namespace {

constexpr std::uint8_t kCommandBits = 0x1F;
constexpr std::uint8_t kErrorBit = 0x80;

} // namespace

std::vector<std::uint8_t> KvBuildRequest(std::uint8_t command, std::uint8_t address,
                                         const std::vector<std::uint8_t>& payload) {
    kv::rbus::rbus_message request(address, command);
    if (!payload.empty())
        request.put_bytes(payload.data(), payload.size());
    return kv::rbus::encode(request, nullptr);
}

std::size_t KvAnnouncedLength(std::uint8_t lengthByte) {
    return kv::rbus::frame_length(lengthByte);
}

TKvAnswerCheck KvCheckAnswer(std::uint8_t requestHeader, const std::uint8_t* answer, std::size_t received) {
    TKvAnswerCheck check;
    if (received < 2) {
        check.Fault = TKvAnswerFault::Incomplete;
        return check;
    }
    check.Announced = KvAnnouncedLength(answer[1]);
    // Bytes never received cannot vouch for the frame, even if the buffer holds zeros there.
    if (check.Announced > received)
        check.Fault = TKvAnswerFault::Incomplete;
    else if (kv::rbus::crc8(answer, check.Announced) != 0)
        check.Fault = TKvAnswerFault::BadCrc;
    else if ((answer[0] & kCommandBits) != (requestHeader & kCommandBits))
        check.Fault = TKvAnswerFault::OtherCommand;
    else if ((answer[0] & kErrorBit) != 0)
        check.Fault = TKvAnswerFault::ErrorReply;
    else
        check.Length = static_cast<int>(check.Announced);
    return check;
}
