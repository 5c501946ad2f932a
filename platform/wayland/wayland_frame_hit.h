// Where a press on a window the platform frames itself lands: on the caption, which asks the
// compositor to move the window (a Wayland client cannot place itself), on the system-menu box,
// whose click closes it, or elsewhere, which the platform gets as ordinary input.
#pragma once

#include "platform/graphics/geometry.h"

namespace platform {

enum class FrameHit { Client, Caption, SystemMenu };

// frame: the platform's frame insets (the top one holds the caption and the line under it);
// x, y in the window's own pixels. hasSystemMenu: the caption starts with the system-menu box.
FrameHit HitFrame(const Rect& frame, int width, bool hasSystemMenu, int x, int y);

}  // namespace platform
