#include "platform/signals.h"

namespace platform {

// Nothing to set up: Windows has no such signals, and the job object that
// every generator runs in (see process.cpp) ends it with the driver.
void endGeneratorsWithTheDriver() {}

} // namespace platform
