// A surface's record of what changed: a display that draws the recorded
// points in the colour they have, then the area from the pixels, must end
// with the surface's picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/surface.h"

namespace platform {
namespace {

// What a display shows, following the record as the displays send it.
class Display {
public:
    // The display starts from its own copy of the pixels, so a later write to the surface can
    // reach shown_ only through the record. A write that the record missed therefore shows up as a
    // mismatch.
    explicit Display(const Surface& surface) : width_(surface.Width()), shown_(surface.Pixels().begin(), surface.Pixels().end()) {}

    void Present(Surface& surface) {
        for (ChangedPoint p : surface.ChangedPoints()) Show(p.x, p.y, surface.Get(p.x, p.y));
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

TEST(SurfaceChanges, EachPixelEndsInItsLastColourWhateverTheOrderOfColours) {
    struct Case {
        const char* name;
        std::vector<Write> writes;
        std::size_t named;  // points the record names
    } cases[] = {
        {"trails, a birth mark, a death mark", {{1, 1, kBlack}, {2, 1, kBlack}, {2, 1, kGreen}, {3, 3, kRed}}, 4},
        {"a birth mark eaten in the same frame", {{1, 1, kBlack}, {2, 2, kGreen}, {2, 2, kBlack}}, 3},
        {"back to a colour drawn first", {{1, 1, kGreen}, {1, 2, kRed}, {1, 2, kGreen}}, 3},
        {"the same colour again changes nothing", {{1, 1, kBlack}, {1, 1, kBlack}, {0, 0, kPicture}}, 1},
        {"a pixel of the picture's own colour", {{1, 1, kGreen}, {0, 0, kBlack}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface(4, 4, kPicture);
        surface.Set(0, 3, kGreen);  // a mark from an earlier frame
        surface.ClearChanges();
        Display display(surface);
        for (const Write& w : c.writes) surface.Set(w.x, w.y, w.color);
        EXPECT_EQ(surface.ChangedPointCount(), c.named);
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

TEST(SurfaceChanges, PastTheLimitChangesJoinTheArea) {
    Surface busy(512, 256, kPicture);
    busy.ClearChanges();
    Display display(busy);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 512; ++x) busy.Set(x, y, kBlack);
    }
    EXPECT_EQ(busy.ChangedPointCount(), Surface::kMaxChangedPixels);
    EXPECT_EQ(busy.ChangedArea(), (Rect{0, 128, 512, 256}));
    display.Present(busy);
    EXPECT_TRUE(display.Matches(busy));
}

// The record's room lies in the surface's own store: a copy or a move must write to its own.
TEST(SurfaceChanges, CopiesAndMovesKeepTheRecordAndWriteTheirOwn) {
    struct Case {
        const char* name;
        Surface (*make)(Surface& from);
        bool copy;
    } cases[] = {
        {"copied", [](Surface& from) { return Surface(from); }, true},
        {"moved", [](Surface& from) { return Surface(std::move(from)); }, false},
        {"copy-assigned", [](Surface& from) { Surface to(1, 1); to = from; return to; }, true},
        {"move-assigned", [](Surface& from) { Surface to(1, 1); to = std::move(from); return to; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface original(64, 64, kPicture);
        original.ClearChanges();
        for (int x = 0; x < 40; ++x) original.Set(x, 1, kBlack);
        Surface made = c.make(original);
        ASSERT_EQ(made.ChangedPointCount(), 40u);
        // Past the first room's thousand, so the copy grows its own.
        for (int i = 0; i < 2000; ++i) made.Set(i % 64, 2 + i / 64, kGreen);
        ASSERT_EQ(made.ChangedPointCount(), 2040u);
        EXPECT_EQ(made.ChangedPoints()[39].x, 39);
        EXPECT_EQ(made.ChangedPoints()[40].y, 2);
        if (!c.copy) {
            EXPECT_FALSE(original.HasChanges());
            continue;
        }
        original.Set(5, 60, kRed);  // the original records on its own
        EXPECT_EQ(original.ChangedPointCount(), 41u);
        EXPECT_EQ(made.ChangedPointCount(), 2040u);
        EXPECT_EQ(made.Get(5, 60), kPicture);
    }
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
