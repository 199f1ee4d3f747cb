// The addresses of a discovery result in its order: what discovery tests compare.
#pragma once

#include "communication/port_information.h"

#include <string>
#include <vector>

namespace communication::testing {

inline std::vector<std::string> addresses(const std::vector<types::port_information>& ports) {
    std::vector<std::string> result;
    for (const auto& p : ports)
        result.push_back(p.address);
    return result;
}

} // namespace communication::testing
