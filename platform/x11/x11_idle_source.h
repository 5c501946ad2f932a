// The user's idleness on X11 through the server's screen-saver extension (MIT-SCREEN-SAVER): its
// time since the last input, which players reset while they play, and its own screen saver coming
// on (`xset s activate`, or its timeout), which starts the saver before the idle time. While the
// server's saver is off (`xset s off`), or held by a player past the server's timeout
// (XScreenSaverSuspend: only then can a client see it), nothing is idle.
#pragma once

#include <memory>
#include <string>

#include "platform/core/idle_source.h"

namespace platform {

// display: empty for $DISPLAY. Null with a one-line reason when the display cannot be opened
// (reached false) or lacks the extension (reached true).
std::unique_ptr<IdleSource> OpenX11IdleSource(const std::string& display, std::string& error, bool& reached);

}  // namespace platform
