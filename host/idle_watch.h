// quorls --idle: the watch that stays running, waits until the user has been idle the idle time,
// runs the saver as a process of its own and waits for it, then waits for idleness again. Before
// the system sleeps it starts a protected saver, so the machine wakes locked.
#pragma once

#include <functional>

#include "host/host_options.h"

namespace platform {

// The watch's exit status: 0 when SIGTERM or SIGINT ended it or another watch has the display,
// 2 when no idle source answers or the idle time is bad, 1 when the display went away.
// protectedSaver reads the saver's lock flag from the profile.
int RunIdleWatch(const HostOptions& options, const std::function<bool()>& protectedSaver);

}  // namespace platform
