// The arrow pointer: its hot spot is the tip, opaque, and the arrow is white inside a black
// outline, so it shows on dark and light dialogs alike; nothing else is drawn.
#include "platform/graphics/arrow_cursor.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ArrowCursor, TheTipIsTheHotSpotAndTheWhiteInsideHasABlackOutline) {
    const CursorImage& arrow = ArrowCursor();
    ASSERT_EQ(arrow.argb.size(), static_cast<std::size_t>(arrow.width) * arrow.height);
    auto at = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= arrow.width || y >= arrow.height) return 0u;
        return arrow.argb[static_cast<std::size_t>(y) * arrow.width + x];
    };
    EXPECT_EQ(at(arrow.hotX, arrow.hotY), 0xFF000000u);
    EXPECT_EQ(at(arrow.hotX - 1, arrow.hotY) | at(arrow.hotX, arrow.hotY - 1), 0u) << "the hot spot is not the tip";
    int white = 0;
    for (int y = 0; y < arrow.height; ++y) {
        for (int x = 0; x < arrow.width; ++x) {
            uint32_t pixel = at(x, y);
            ASSERT_TRUE(pixel == 0 || pixel == 0xFF000000u || pixel == 0xFFFFFFFFu) << x << "," << y;
            if (pixel != 0xFFFFFFFFu) continue;
            ++white;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                EXPECT_NE(at(x + dx, y + dy), 0u) << "white at " << x << "," << y << " touches the outside";
            }
        }
    }
    EXPECT_GT(white, 20);
}

}  // namespace
}  // namespace platform
