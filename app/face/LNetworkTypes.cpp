#include "LNetworkTypes.h"

#include <array>

ServerType ServerTypeFromText(const QString& text) {
    static constexpr std::array<const char*, 7> names = {
        "DeviceServer",   "OperationCoordinator", "DataServer",    "LNetworkServer",
        "ResourceBroker", "CloudDispatcher",      "KelvantoSignal"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<ServerType>(i);
    return ServerType::Unknown;
}
