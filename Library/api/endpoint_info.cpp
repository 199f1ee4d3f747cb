#include "api/endpoint_info.h"

#include <algorithm>
#include <cstring>

namespace kv {

_KV_ENDPOINT_INFO endpoint_info_of(const communication::types::port_information& port) noexcept {
    _KV_ENDPOINT_INFO info;
    std::memset(&info, 0, sizeof info);
    info.ENDPOINT_TYPE = port.type;
    std::memcpy(info.address, port.address.data(), std::min(port.address.size(), sizeof info.address - 1));
    std::memcpy(info.friendly_name, port.friendly_name.data(),
                std::min(port.friendly_name.size(), sizeof info.friendly_name - 1));
    return info;
}

} // namespace kv
