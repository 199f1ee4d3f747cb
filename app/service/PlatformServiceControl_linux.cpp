#include "PlatformServiceControl.h"

#include "SystemdServiceControl.h"

std::shared_ptr<TServiceControl> MakePlatformServiceControl() {
    return std::make_shared<TSystemdServiceControl>();
}
