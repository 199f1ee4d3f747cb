#include "KvBootProtocol.h"

#include "KvLinkFrame.h"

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

} // namespace

TKvBootError KvBootErrorOf(std::uint8_t status) {
    const auto found = std::find_if(std::begin(kBootErrors), std::end(kBootErrors),
                                    [status](const BootErrorEntry& e) { return e.Status == status; });
    return found == std::end(kBootErrors) ? kUnknownBootError : found->Error;
}

int KvBootAnswerLength(std::uint8_t lengthByte, std::size_t received, std::size_t capacity) {
    const std::size_t announced = KvAnnouncedLength(lengthByte);
    if (received >= announced || received >= capacity)
        return static_cast<int>(announced);
    return static_cast<int>(received);
}

std::vector<std::uint8_t> KvBootBlockFrame(std::uint8_t address, std::uint16_t block,
                                           const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> payload(size + 2);
    payload[0] = static_cast<std::uint8_t>(block & 0xFF);
    payload[1] = static_cast<std::uint8_t>(block >> 8);
    std::copy_n(data, size, payload.begin() + 2);
    return KvBuildRequest(KvBootCmd::Block, address & 3u, payload);
}
