// Whole-number scaling between a screen's physical pixels and the logical
// pixels the desktop draws in: each logical pixel is an N x N block.
#pragma once

#include "platform/graphics/surface.h"

namespace platform {

constexpr int kLargestScale = 4;

// Each N x N block of the physical picture becomes one pixel, the rounded mean of the block's
// channels; a strip narrower than a block at the right or bottom edge is left out.
Surface ReduceBlocks(const Surface& physical, int scale);
// Each pixel becomes an N x N block of its colour (nearest neighbour).
Surface EnlargeBlocks(const Surface& logical, int scale);

// The running sums of one row of blocks, for readers that get the physical rows one at a time.
class BlockAverager {
public:
    BlockAverager(int logicalWidth, int scale);
    // Adds one physical row (at least logicalWidth * scale pixels).
    void AddRow(const ColorRef* row);
    // Writes the row of block means and starts the next row of blocks.
    void Finish(ColorRef* into);
    int Scale() const { return scale_; }

private:
    int width_;
    int scale_;
    std::vector<uint32_t> sums_;  // red, green, blue per logical pixel
};

}  // namespace platform
