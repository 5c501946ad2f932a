// The user's idleness on Wayland: ext-idle-notify-v1, whose notifications wait while a client
// inhibits idleness (a video player), else KDE's org_kde_kwin_idle, which older compositors
// (Debian 12's sway) offer instead. A connection of its own, with the first seat.
#pragma once

#include <memory>
#include <string>

#include "platform/core/idle_source.h"

namespace platform {

// Null with a one-line reason when the display cannot be reached (reached false) or offers neither
// protocol or no seat (reached true).
std::unique_ptr<IdleSource> OpenWaylandIdleSource(std::string& error, bool& reached);

}  // namespace platform
