// A copy of an output brought to its logical place on the shared screen: as it is at scale 1,
// each block averaged at a whole-number scale, sampled at any other, turned upright when the
// compositor sends it bottom row first, red and blue swapped where the copy's byte order is not
// the screen's, and cut to the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/guardian/shared_screen.h"
#include "platform/wayland/guardian/output_capture.h"

namespace {

using platform::PlaceCopy;
using platform::Rect;
using platform::SharedScreen;

// width x height pixels, stride with 8 spare bytes a row; pixel(x, y) gives each value.
struct Copy {
    int width;
    int height;
    int stride;
    std::vector<uint32_t> words;
    template <typename F>
    Copy(int w, int h, F pixel) : width(w), height(h), stride(w * 4 + 8), words(static_cast<std::size_t>(h) * (w + 2)) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) words[static_cast<std::size_t>(y) * (w + 2) + x] = pixel(x, y);
        }
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
};

std::unique_ptr<SharedScreen> Screen(int w, int h, SharedScreen::PixelOrder order = SharedScreen::PixelOrder::Xrgb) {
    std::string error;
    auto screen = SharedScreen::Make(w, h, error, order);
    EXPECT_TRUE(screen) << error;
    return screen;
}

TEST(OutputCapture, AtScaleOneThePixelsGoAsTheyAreIntoTheOutputsPlace) {
    auto screen = Screen(8, 4);
    Copy copy(4, 2, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 16 + x); });
    PlaceCopy(copy.Bytes(), copy.width, copy.height, copy.stride, false, false, Rect{3, 1, 7, 3}, *screen);
    EXPECT_EQ(screen->Row(1)[3], 0x00u) << "the alpha byte goes";
    EXPECT_EQ(screen->Row(2)[6], 0x13u);
    EXPECT_EQ(screen->Row(0)[3], 0u) << "outside the output stays black";
    EXPECT_EQ(screen->Row(1)[7], 0u);
}

TEST(OutputCapture, AWholeNumberScaleAveragesEachBlock) {
    auto screen = Screen(2, 1);
    // Two logical pixels of 2x2: the first block 0x00, 0x10, 0x20, 0x31 in blue, the second all red 0x80.
    Copy copy(4, 2, [](int x, int y) {
        if (x >= 2) return 0x800000u;
        return static_cast<uint32_t>((y * 2 + x) * 0x10 + (x == 1 && y == 1 ? 1 : 0));
    });
    PlaceCopy(copy.Bytes(), copy.width, copy.height, copy.stride, false, false, Rect{0, 0, 2, 1}, *screen);
    EXPECT_EQ(screen->Row(0)[0], 0x18u) << "(0 + 16 + 32 + 49) / 4, rounded";
    EXPECT_EQ(screen->Row(0)[1], 0x800000u);
}

TEST(OutputCapture, AnotherScaleIsSampled) {
    auto screen = Screen(2, 2);
    Copy copy(3, 3, [](int x, int y) { return static_cast<uint32_t>(y * 3 + x); });
    PlaceCopy(copy.Bytes(), copy.width, copy.height, copy.stride, false, false, Rect{0, 0, 2, 2}, *screen);
    EXPECT_EQ(screen->Row(0)[0], 0u);
    EXPECT_EQ(screen->Row(1)[1], 4u) << "the pixel at (1 * 3 / 2, 1 * 3 / 2)";
}

TEST(OutputCapture, ABottomFirstCopyIsTurnedUprightAndTheOtherByteOrderSwapped) {
    using Order = SharedScreen::PixelOrder;
    // A copy's blue in the low byte (XRGB) or in the high one (XBGR), on a screen of either order.
    struct Case {
        bool copyRedBlueSwapped;
        Order screen;
        uint32_t placed;
    } cases[] = {
        {false, Order::Xrgb, 0x0000AAu},
        {true, Order::Xrgb, 0xAA0000u},
        {false, Order::Xbgr, 0xAA0000u},
        {true, Order::Xbgr, 0x0000AAu},
    };
    for (const Case& c : cases) {
        auto screen = Screen(1, 2, c.screen);
        Copy copy(1, 2, [](int, int y) { return y == 0 ? 0xFF0011AAu : 0x000000BBu; });
        PlaceCopy(copy.Bytes(), copy.width, copy.height, copy.stride, true, c.copyRedBlueSwapped, Rect{0, 0, 1, 2},
                  *screen);
        EXPECT_EQ(screen->Row(1)[0], c.placed | 0x1100u) << "bottom row first, swapped " << c.copyRedBlueSwapped;
        EXPECT_EQ(screen->Row(0)[0], c.placed / 0xAAu * 0xBBu);
    }
}

TEST(OutputCapture, WhatLiesOffTheScreenIsCut) {
    auto screen = Screen(2, 2);
    Copy copy(4, 4, [](int x, int y) { return static_cast<uint32_t>(y * 4 + x + 1); });
    PlaceCopy(copy.Bytes(), copy.width, copy.height, copy.stride, false, false, Rect{-1, -1, 3, 3}, *screen);
    EXPECT_EQ(screen->Row(0)[0], 6u) << "the copy's (1, 1)";
    EXPECT_EQ(screen->Row(1)[1], 11u);
}

}  // namespace
