// The workstation service's control on the platform the program runs on.
#pragma once

#include <memory>

#include "KvServiceControl.h"

std::shared_ptr<TServiceControl> MakePlatformServiceControl();
