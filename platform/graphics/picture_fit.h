// A picture fitted to an area as a desktop fits its wallpaper: enlarged or reduced until it covers the
// area whole, its proportions kept, centred, and cut where it sticks out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/surface.h"

namespace platform {

// Each pixel of the area is the mean of the picture's pixels under it (when enlarged, the one it falls on),
// written as 0x00RRGGBB, the order displays take, in rows `stride` pixels apart. An empty picture gives black.
void FitPicture(const Surface& picture, int width, int height, uint32_t* pixels, std::size_t stride);

}  // namespace platform
