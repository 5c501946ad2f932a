// The wallpaper fit: the middle of the picture in the area's proportions, one mean an area pixel.
#include "platform/graphics/picture_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

std::vector<uint32_t> Fit(const Surface& picture, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xDEAD);
    FitPicture(picture, width, height, pixels.data(), static_cast<std::size_t>(width));
    return pixels;
}

TEST(PictureFit, TheMiddleInTheAreasProportionsEachPixelTheMeanUnderIt) {
    // Four columns: red, green, blue, white; the second row darker.
    Surface picture(4, 2);
    const ColorRef top[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
    for (int x = 0; x < 4; ++x) {
        picture.Set(x, 0, top[x]);
        picture.Set(x, 1, RGB(0, 0, 0));
    }
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint32_t> expected;  // 0x00RRGGBB
    };
    const Case cases[] = {
        {"the same size", 4, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0, 0, 0}},
        {"half the size", 2, 1, {0x404000, 0x404080}},
        // Square: the middle two columns, the outer ones cut off.
        {"a square", 1, 1, {0x004040}},
        {"a square twice as large", 4, 4,
         {0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Far narrower than the picture: its one middle column (of the two, the left).
        {"a column", 1, 2, {0x00FF00, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fit(picture, c.width, c.height), c.expected);
    }
}

TEST(PictureFit, RowsKeepTheirStrideAndAnEmptyPictureGivesBlack) {
    Surface grey(3, 3, RGB(10, 20, 30));
    std::vector<uint32_t> rows(2 * 5, 0xDEAD);
    FitPicture(grey, 2, 2, rows.data(), 5);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0x0A141E, 0x0A141E, 0xDEAD, 0xDEAD, 0xDEAD, 0x0A141E, 0x0A141E, 0xDEAD,
                                           0xDEAD, 0xDEAD}));
    EXPECT_EQ(Fit(Surface(), 2, 1), (std::vector<uint32_t>{0, 0}));
}

}  // namespace
}  // namespace platform
