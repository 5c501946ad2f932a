// The built-in picture: the same for a size every time, and food everywhere.
#include "host/builtin_picture.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

// Builds the picture twice for a size and compares the pixels, then walks it once: a pixel passes
// if its strongest channel is at least 128 and its top byte is clear.
TEST(BuiltinPicture, IsRepeatableColourfulAndNeverBlack) {
    const std::vector<std::pair<int, int>> sizes = {{16, 16}, {33, 17}, {640, 480}, {1920, 1080}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Surface picture = BuiltinPicture(width, height);
        ASSERT_EQ(picture.Width(), width);
        ASSERT_EQ(picture.Height(), height);
        EXPECT_EQ(BuiltinPicture(width, height).Pixels(), picture.Pixels());
        std::set<ColorRef> colours;
        for (ColorRef pixel : picture.Pixels()) {
            int brightest = std::max({pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF});
            ASSERT_GE(brightest, 128) << std::hex << pixel;
            ASSERT_EQ(pixel >> 24, 0u);
            colours.insert(pixel);
        }
        // The floor shrinks with the picture: 16x16 has 256 pixels and needs 64 distinct colours,
        // while a quarter of 33x17 is 140, so 100 applies.
        EXPECT_GE(colours.size(), std::min<std::size_t>(100, picture.Pixels().size() / 4));
    }
}

}  // namespace
}  // namespace platform
