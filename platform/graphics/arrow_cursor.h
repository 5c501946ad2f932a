// The platform's arrow pointer: a black outline around white, its tip the hot spot, as displays that
// take a cursor's pixels want it (premultiplied ARGB, transparent outside the arrow).
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb;  // width * height, row by row
};

const CursorImage& ArrowCursor();

}  // namespace platform
