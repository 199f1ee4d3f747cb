// Device functions whose operations are not built yet. Each moves to its own file, with
// its real body, as its operation lands.
#include "kvsdk.h"

extern "C" {


} // extern "C"
