// Block scaling: the rounded mean of each block going down, nearest
// neighbour going up.
#include <gtest/gtest.h>

#include "platform/graphics/block_scale.h"

namespace {

using platform::Surface;

TEST(BlockScale, ReducingTakesEachChannelsRoundedMeanAndDropsAPartBlock) {
    // Two blocks of 2x2 and a column and a row too few for a third.
    Surface physical(5, 3, 0x00FFFFFF);
    const ColorRef left[4] = {0x00000000, 0x00010001, 0x00010000, 0x00FF0101};  // red 0.75 up, green 0.25 down
    const ColorRef right[4] = {0x00020406, 0x00020406, 0x00020406, 0x00FFFFFF};
    for (int i = 0; i < 4; ++i) {
        physical.Set(i % 2, i / 2, left[i]);
        physical.Set(2 + i % 2, i / 2, right[i]);
    }
    Surface logical = platform::ReduceBlocks(physical, 2);
    ASSERT_EQ(logical.Width(), 2);
    ASSERT_EQ(logical.Height(), 1);
    EXPECT_EQ(logical.Get(0, 0), 0x00400001u);  // blue (0+0+0+255)/4 = 63.75, green 0.25, red 0.75
    EXPECT_EQ(logical.Get(1, 0), 0x00414344u);  // blue (3*2+255)/4 = 65.25, green 66.75, red 68.25
    EXPECT_FALSE(logical.HasChanges());
}

TEST(BlockScale, EnlargingMakesBlocksThatReduceBackExactly) {
    Surface logical(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) logical.Set(x, y, static_cast<ColorRef>(0x00102030 * (1 + x + 3 * y)) & 0x00FFFFFF);
    }
    for (int scale = 1; scale <= platform::kLargestScale; ++scale) {
        SCOPED_TRACE(scale);
        Surface physical = platform::EnlargeBlocks(logical, scale);
        ASSERT_EQ(physical.Width(), 3 * scale);
        ASSERT_EQ(physical.Height(), 2 * scale);
        for (int y = 0; y < physical.Height(); ++y) {
            for (int x = 0; x < physical.Width(); ++x) ASSERT_EQ(physical.Get(x, y), logical.Get(x / scale, y / scale));
        }
        EXPECT_EQ(platform::ReduceBlocks(physical, scale).Pixels(), logical.Pixels());
    }
}

}  // namespace
