// Reading and writing screen pictures as PNG files.
#pragma once

#include <string>

#include "platform/graphics/surface.h"

namespace platform {

// Any colour type and bit depth, alpha dropped, 8 bits per channel. A missing,
// damaged or non-PNG file gives false and a one-line error naming the path.
bool ReadPng(const std::string& path, Surface& out, std::string& error);

// 8-bit RGB. The file appears complete or not at all: it is written beside the
// target under a temporary name and renamed over it.
bool WritePng(const std::string& path, const Surface& picture, std::string& error);

}  // namespace platform
