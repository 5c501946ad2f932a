// A surface's record of what changed: a display that draws the recorded
// points by colour in order, then the last ones in their colour of the
// moment, then the area from the pixels, must end with the surface's picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/surface.h"

namespace platform {
namespace {

// What a display shows, following the record as X11 sends it.
class Display {
public:
    // The display starts from its own copy of the pixels, so a later write to the surface can
    // reach shown_ only through the record. A write that the record missed therefore shows up as a
    // mismatch.
    explicit Display(const Surface& surface) : width_(surface.Width()), shown_(surface.Pixels().begin(), surface.Pixels().end()) {}

    // Only the colour groups carry their own colour. The last points and the area are read from
    // the surface as it is now, so a frame has to be presented before the next one is written. The
    // record is emptied at the end, so the next call replays only what came after this one.
    void Present(Surface& surface) {
        for (std::size_t i = 0; i < surface.ChangedColorCount(); ++i) {
            const ColorChanges& changes = surface.ChangedColors()[i];
            for (ChangedPoint p : changes.points) Show(p.x, p.y, changes.color);
        }
        // These points come after all the colour groups, so the pixel's present colour covers
        // whatever a group drew there.
        for (ChangedPoint p : surface.ChangedLast()) Show(p.x, p.y, surface.Get(p.x, p.y));
        const Rect& area = surface.ChangedArea();
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) Show(x, y, surface.Get(x, y));
        }
        surface.ClearChanges();
    }
    bool Matches(const Surface& surface) const {
        return std::equal(shown_.begin(), shown_.end(), surface.Pixels().begin());
    }

private:
    void Show(int x, int y, ColorRef color) { shown_[static_cast<std::size_t>(y) * width_ + x] = color; }
    int width_;
    std::vector<ColorRef> shown_;
};

struct Write {
    int x, y;
    ColorRef color;
};

constexpr ColorRef kBlack = 0, kGreen = 0x008000, kRed = 0x000080, kPicture = 0x336699;

// Points are replayed group by group, not in the order they were written. In the second case (2,
// 2) turns green and then black, but the black group was opened first by (1, 1) and is drawn
// before the green one, which would leave the pixel green. It has to go last, so lastCount is 1.
// In the first case (2, 1) goes from black to green, the same order as the groups, and nothing has
// to go last.
TEST(SurfaceChanges, EachPixelEndsInItsLastColourWhateverTheOrderOfColours) {
    struct Case {
        const char* name;
        std::vector<Write> writes;
        std::size_t lastCount;  // pixels that had to go last
    } cases[] = {
        {"trails, a birth mark, a death mark", {{1, 1, kBlack}, {2, 1, kBlack}, {2, 1, kGreen}, {3, 3, kRed}}, 0},
        {"a birth mark eaten in the same frame", {{1, 1, kBlack}, {2, 2, kGreen}, {2, 2, kBlack}}, 1},
        {"back to a colour drawn first", {{1, 1, kGreen}, {1, 2, kRed}, {1, 2, kGreen}}, 1},
        {"the same colour again changes nothing", {{1, 1, kBlack}, {1, 1, kBlack}, {0, 0, kPicture}}, 0},
        {"a pixel of the picture's own colour", {{1, 1, kGreen}, {0, 0, kBlack}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface(4, 4, kPicture);
        // The mark is cleared from the record before the display copies the pixels, so it is part
        // of the starting picture and not a change of this frame.
        surface.Set(0, 3, kGreen);  // a mark from an earlier frame
        surface.ClearChanges();
        Display display(surface);
        for (const Write& w : c.writes) surface.Set(w.x, w.y, w.color);
        // The count is read before Present, which empties the record.
        EXPECT_EQ(surface.ChangedLast().size(), c.lastCount);
        display.Present(surface);
        EXPECT_TRUE(display.Matches(surface));
    }
}

TEST(SurfaceChanges, ManyFramesOfWritesInAFewColoursAllCome) {
    Surface surface(16, 8, kPicture);
    surface.ClearChanges();
    Display display(surface);
    const ColorRef colours[] = {kBlack, kGreen, kRed, kPicture, 0x00FF00};
    // The seed is fixed, so a frame that fails comes back when the same build runs again. The
    // unsigned product wraps by rule, and the shift drops the low bits, which repeat after short
    // periods in a generator of this kind.
    uint32_t state = 7;
    auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    for (int frame = 0; frame < 500; ++frame) {
        // A frame has from 0 to 59 writes, so an empty record is presented now and then too. The
        // display is kept from frame to frame.
        for (uint32_t i = next(60); i > 0; --i) {
            surface.Set(static_cast<int>(next(16)), static_cast<int>(next(8)), colours[next(5)]);
        }
        display.Present(surface);
        ASSERT_TRUE(display.Matches(surface)) << "frame " << frame;
    }
}

TEST(SurfaceChanges, PastTheirLimitsChangesJoinTheArea) {
    Surface colourful(32, 2, kPicture);
    colourful.ClearChanges();
    Display display(colourful);
    // The 32 colours all differ from each other and from the picture. Columns 0 to 15 use up the
    // colour groups and columns 16 to 31 fall to the area, whose right and bottom edges are
    // exclusive: {16, 1, 32, 2}.
    for (int x = 0; x < 32; ++x) colourful.Set(x, 1, static_cast<ColorRef>(x + 1));
    EXPECT_EQ(colourful.ChangedColorCount(), Surface::kMaxChangedColors);
    EXPECT_EQ(colourful.ChangedArea(), (Rect{16, 1, 32, 2}));
    display.Present(colourful);
    EXPECT_TRUE(display.Matches(colourful));

    Surface busy(512, 256, kPicture);
    busy.ClearChanges();
    // Writing row by row makes the area predictable. Rows 0 to 127 hold 512 * 128 = 65536 points,
    // which fill the record, and rows 128 to 255 join the area. With one colour the limit on
    // colours plays no part.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 512; ++x) busy.Set(x, y, kBlack);
    }
    EXPECT_EQ(busy.ChangedPointCount(), Surface::kMaxChangedPixels);
    EXPECT_EQ(busy.ChangedArea(), (Rect{0, 128, 512, 256}));
}

TEST(SurfaceChanges, ASurfaceThatTracksNothingRecordsNothing) {
    Surface surface(4, 4, kPicture);
    // The record is emptied first, so HasChanges answers only for the write below. That write must
    // still reach the pixels.
    surface.ClearChanges();
    surface.TrackChanges(false);
    surface.Set(1, 1, kBlack);
    EXPECT_FALSE(surface.HasChanges());
    EXPECT_EQ(surface.Get(1, 1), kBlack);
}

}  // namespace
}  // namespace platform
