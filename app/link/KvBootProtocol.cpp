#include "KvBootProtocol.h"

#include "KvLinkFrame.h"

#include "rbus/crc8.h"

#include <algorithm>
#include <iterator>

namespace {

struct BootErrorEntry {
    std::uint8_t Status;
    TKvBootError Error;
};

constexpr BootErrorEntry kBootErrors[] = {
    {1, {"ERROR MODEL", false}},
    {2, {"ERROR DEVICE", false}},
    {3, {"ERROR BLOCK GOING IN BOOT", true}},
    {8, {"ERROR DECODE BLOCK", true}},
    {10, {"ERROR NUM BLOCK", true}},
    {11, {"ERROR CS BLOCK", true}},
};

constexpr TKvBootError kUnknownBootError{"Неизвестная ошибка", false};

constexpr std::uint8_t kCommandBits = 0x1F;

} // namespace

TKvBootError KvBootErrorOf(std::uint8_t status) {
    const auto found = std::find_if(std::begin(kBootErrors), std::end(kBootErrors),
                                    [status](const BootErrorEntry& e) { return e.Status == status; });
    return found == std::end(kBootErrors) ? kUnknownBootError : found->Error;
}

int KvBootAnswerLength(std::uint8_t requestHeader, const std::uint8_t* answer, std::size_t received) {
    // Zeros pass CRC-8/MAXIM: the command is what tells an answer from an empty line.
    if (received < 2 || (answer[0] & kCommandBits) != (requestHeader & kCommandBits))
        return -1;
    const std::uint8_t payload = answer[1];
    const std::size_t length = KvAnnouncedLength(payload);
    if (received < length || kv::rbus::crc8(answer, length) != 0)
        return -1;
    // The frame CRC covers the data CRC too, so it cannot vouch for the payload alone.
    if (payload != 0 && kv::rbus::crc8(answer + 2, payload + 1u) != 0)
        return -1;
    return static_cast<int>(length);
}

std::vector<std::uint8_t> KvBootBlockFrame(std::uint8_t address, std::uint16_t block,
                                           const std::uint8_t* data, std::size_t size) {
    // Built in place in one buffer: this runs for every block of an image.
    std::vector<std::uint8_t> frame(size + 6);
    frame[0] = static_cast<std::uint8_t>(KvBootCmd::Block | ((address & 3u) << 5));
    frame[1] = static_cast<std::uint8_t>(size + 2);
    frame[2] = static_cast<std::uint8_t>(block & 0xFF);
    frame[3] = static_cast<std::uint8_t>(block >> 8);
    std::copy_n(data, size, frame.begin() + 4);
    frame[size + 4] = kv::rbus::crc8(frame.data() + 2, size + 2);
    frame[size + 5] = kv::rbus::crc8(frame.data(), size + 5);
    return frame;
}
