// Reading and writing screen pictures as PNG files.
#pragma once

#include <optional>
#include <string>

#include "platform/graphics/surface.h"

namespace platform {

// The sides a picture may have. The header is checked against them before
// any pixel memory is taken.
struct PictureLimits {
    int smallestSide = 1;
    int largestSide = 16384;
};

// Any colour type and bit depth, alpha dropped, 8 bits per channel. A missing,
// damaged, non-PNG or out-of-limits file gives false and a one-line error naming
// the path. The whole file is checked before the picture is allocated, so a
// refused file costs a few rows of memory, whatever its header claims.
bool ReadPng(const std::string& path, Surface& out, std::string& error, const PictureLimits& limits = {});

// 8-bit RGB, with the pixels of colour transparent (if given) marked so. The file
// appears complete or not at all: it is written beside the target under a
// temporary name and renamed over it.
bool WritePng(const std::string& path, const Surface& picture, std::string& error,
              std::optional<ColorRef> transparent = std::nullopt);

}  // namespace platform
