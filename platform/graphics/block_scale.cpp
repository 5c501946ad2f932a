// Block reduction (mean of each N x N block) and enlargement (nearest neighbour).
#include "platform/graphics/block_scale.h"

#include <algorithm>

namespace platform {

// Scales pictures by a whole factor in both directions. For reduction, BlockAverager keeps three
// running sums per logical pixel: AddRow must be called scale times, then Finish writes the means
// and clears the sums for the next row of blocks. ReduceBlocks drives that cycle over a whole
// surface, while EnlargeBlocks works without it.
BlockAverager::BlockAverager(int logicalWidth, int scale)
    : width_(logicalWidth), scale_(scale), sums_(static_cast<std::size_t>(logicalWidth) * 3, 0) {}

void BlockAverager::AddRow(const ColorRef* row) {
    uint32_t* sum = sums_.data();
    for (int x = 0; x < width_; ++x, sum += 3) {
        for (int i = 0; i < scale_; ++i) {
            ColorRef c = *row++;
            sum[0] += c & 0xFF;
            sum[1] += (c >> 8) & 0xFF;
            sum[2] += (c >> 16) & 0xFF;
        }
    }
}

void BlockAverager::Finish(ColorRef* into) {
    const uint32_t count = static_cast<uint32_t>(scale_ * scale_);
    uint32_t* sum = sums_.data();
    for (int x = 0; x < width_; ++x, sum += 3) {
        // Adding half the count rounds to nearest: at scale 2 the count is 4, so a sum of 10 gives
        // 12 / 4 = 3, and the largest sum, 1020, still gives 255.
        uint32_t r = (sum[0] + count / 2) / count;
        uint32_t g = (sum[1] + count / 2) / count;
        uint32_t b = (sum[2] + count / 2) / count;
        into[x] = r | (g << 8) | (b << 16);
        sum[0] = sum[1] = sum[2] = 0;
    }
}

Surface ReduceBlocks(const Surface& physical, int scale) {
    if (scale <= 1) return physical;
    // The division drops an incomplete block: 101 physical pixels at scale 2 make 50 logical ones.
    int width = physical.Width() / scale;
    int height = physical.Height() / scale;
    Surface logical = Surface::Unset(width, height);
    BlockAverager averager(width, scale);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < scale; ++i) averager.AddRow(physical.Row(y * scale + i));
        averager.Finish(logical.MutableRow(y));
    }
    logical.ClearChanges();
    return logical;
}

Surface EnlargeBlocks(const Surface& logical, int scale) {
    if (scale <= 1) return logical;
    Surface physical = Surface::Unset(logical.Width() * scale, logical.Height() * scale);
    for (int y = 0; y < logical.Height(); ++y) {
        const ColorRef* from = logical.Row(y);
        ColorRef* first = physical.MutableRow(y * scale);
        // Only the first physical row of a block is built pixel by pixel; the remaining scale - 1
        // rows are copies of it.
        for (int x = 0; x < logical.Width(); ++x) std::fill_n(first + x * scale, scale, from[x]);
        for (int i = 1; i < scale; ++i) std::copy_n(first, physical.Width(), physical.MutableRow(y * scale + i));
    }
    physical.ClearChanges();
    return physical;
}

}  // namespace platform
