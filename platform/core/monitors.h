// The monitors of the desktop: top-level windows lie wholly on one monitor,
// as a window manager keeps them, while the screen spans the whole layout.
#pragma once

#include "platform/core/backend.h"
#include "platform/graphics/surface.h"

namespace platform {

// The backend's monitors clipped to the screen; the whole screen when none is left.
MonitorLayout CurrentMonitors();
// The monitor dialogs go to, in screen pixels.
Rect PrimaryMonitor();
bool CoversScreen(const Rect& rect, const Rect& screen);

// Where a top-level window goes: where it is when it covers the screen or the part of it on the screen lies
// on one monitor; else on the primary monitor, its centre as far across it as it was across the screen, and
// wholly on it when it fits.
Rect PlaceOnMonitor(const Rect& window, const MonitorLayout& layout, const Rect& screen);
// The same for the current layout.
Rect PlaceOnMonitor(const Rect& window);

// Paints black what lies on no monitor, so the bounding box's gaps show nothing.
void BlackOutUnseen(Surface& picture, const MonitorLayout& layout);

}  // namespace platform
