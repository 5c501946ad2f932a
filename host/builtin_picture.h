// The picture on the screen of a headless run that is given none: bright
// gradients, bands and shapes, so the colony has plenty to eat and its dark
// trails stand out.
#pragma once

#include "platform/graphics/surface.h"

namespace platform {

// The same picture for the same size, every time; no pixel is black.
Surface BuiltinPicture(int width, int height);

}  // namespace platform
