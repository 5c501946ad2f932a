// Which display a run uses: headless when asked; the one asked for by --wayland, --x11 or --display;
// else the session's, Wayland where both $WAYLAND_DISPLAY and $DISPLAY are set (XWayland).
#pragma once

#include <optional>
#include <string>

#include "host/host_options.h"

namespace platform {

enum class DisplayKind : uint8_t { Headless, X11, Wayland };

// wayland, x: the environment's WAYLAND_DISPLAY and DISPLAY (null or empty: unset). nullopt with a
// one-line reason when no display is set, or the options ask of a Wayland display what only X has.
std::optional<DisplayKind> ChooseDisplay(const HostOptions& options, const char* wayland, const char* x,
                                         std::string& error);

}  // namespace platform
