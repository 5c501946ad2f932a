// logind's word before the system sleeps (PrepareForSleep on the system bus), with a delay
// inhibitor held meanwhile, so that a lock can come up before the machine goes to sleep.
#pragma once

#include <memory>
#include <string>

#include "platform/core/sleep_watch.h"

namespace platform {

// Null with a one-line reason when there is no system bus or no logind on it.
std::unique_ptr<SleepWatch> OpenLogindSleepWatch(std::string& error);

}  // namespace platform
