// A module icon as the _NET_WM_ICON property wants it: width, height, then
// one 0xAARRGGBB value a pixel, each in a long as Xlib passes 32-bit data.
#pragma once

#include <vector>

#include "platform/module.h"

namespace platform {

// Empty for no icon.
std::vector<long> NetWmIcon(const IconEntry* icon);

}  // namespace platform
