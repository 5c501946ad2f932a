// --run-for on a display: the run's backend, watched so that its waits end once that many
// milliseconds of the platform clock have passed, as the headless clock ends a simulated run.
#pragma once

#include <memory>

#include "platform/core/backend.h"

namespace platform {

// From now on the backend's clock; a wait at or past the end says the run's time is up.
std::unique_ptr<Backend> LimitRun(std::unique_ptr<Backend> backend, DWORD runFor);

}  // namespace platform
