#include "KvLinkFrame.h"

#include "rbus/crc8.h"
#include "rbus/rbus_codec.h"
#include "rbus/rbus_message.h"

namespace {

constexpr std::uint8_t kComparedHeaderBits = 0x9F; // command and error bit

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

int KvAcceptAnswer(std::uint8_t requestHeader, const std::uint8_t* answer, std::size_t received) {
    if (received < 2)
        return -1;
    const std::size_t length = KvAnnouncedLength(answer[1]);
    // Bytes never received cannot vouch for the frame, even if the buffer holds zeros there.
    if (length > received)
        return -1;
    if (kv::rbus::crc8(answer, length) != 0)
        return -1;
    if ((answer[0] & kComparedHeaderBits) != (requestHeader & kComparedHeaderBits))
        return -1;
    return static_cast<int>(length);
}
