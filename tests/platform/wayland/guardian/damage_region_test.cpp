// The damage a surface's commit names: scattered changes joined by tile into a few rectangles, the
// whole surface once there would be many, and never a change left outside what is named.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "platform/wayland/guardian/damage_region.h"

namespace platform {
// Must stand in Rect's own namespace: googletest finds PrintTo by the argument's type, also for
// the rectangles inside a vector that fails to match.
void PrintTo(const Rect& r, std::ostream* out) { *out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}"; }
}  // namespace platform

namespace {

using platform::DamageRegion;
using platform::Point;
using platform::Rect;

// Neither side is a multiple of T, so the last column and row of tiles are cut at the edge.
constexpr Rect kBounds{0, 0, 100, 70};
// The points and rectangles below need a tile above 30 and at most 35: (30, 30) must fall in the
// first tile, and 2 * T must not pass the 70 rows.
constexpr int T = DamageRegion::kTile;

struct MergeCase {
    const char* what;
    std::vector<Point> points;
    std::vector<Rect> rects;
    std::vector<Rect> merged;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.what; }

class DamageMerge : public testing::TestWithParam<MergeCase> {};

// Vectors compare element by element, so the order of the rectangles counts too. In the L, tiles
// are joined along a row first: the lower row becomes one rectangle 2 * T wide, and the narrower
// tile above it stays apart and comes first.
TEST_P(DamageMerge, NamesTheTilesTheChangesTouch) {
    const MergeCase& c = GetParam();
    DamageRegion region(kBounds);
    for (const Point& p : c.points) region.AddPoint(p.x, p.y);
    for (const Rect& r : c.rects) region.AddRect(r);
    EXPECT_EQ(region.Merged(), c.merged);
}

// Right and bottom edges are exclusive: y 69 still counts, while x 100 and y 70 are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageMerge,
    testing::Values(MergeCase{"nothing", {}, {}, {}},
                    MergeCase{"one point", {{5, 5}}, {}, {{0, 0, T, T}}},
                    MergeCase{"two in one tile", {{1, 1}, {30, 30}}, {}, {{0, 0, T, T}}},
                    MergeCase{"a row of tiles", {{1, 1}, {40, 1}}, {}, {{0, 0, 2 * T, T}}},
                    MergeCase{"a column of tiles, the last cut at the edge", {{1, 1}, {1, 40}, {1, 69}}, {},
                              {{0, 0, T, 70}}},
                    MergeCase{"an L", {{1, 1}, {1, 40}, {40, 40}}, {}, {{0, 0, T, T}, {0, T, 2 * T, 2 * T}}},
                    MergeCase{"outside is dropped", {{-1, 0}, {100, 5}, {5, 70}}, {{100, 0, 120, 10}}, {}},
                    MergeCase{"a rectangle by its tiles, clipped", {}, {{90, 60, 130, 90}}, {{2 * T, T, 100, 70}}},
                    MergeCase{"the whole surface", {}, {{-5, -5, 200, 200}}, {kBounds}}));

TEST(DamageRegion, ManyScatteredChangesDamageTheWholeSurface) {
    Rect screen{0, 0, 1920, 1080};
    DamageRegion region(screen);
    // A fixed seed with plain remainders gives the same points under any standard library; the
    // results of the library's distributions may differ between them.
    std::mt19937 random(7);
    for (int i = 0; i < 2300; ++i) region.AddPoint(static_cast<int>(random() % 1920), static_cast<int>(random() % 1080));
    EXPECT_EQ(region.Merged(), std::vector<Rect>{screen});
}

TEST(DamageRegion, EveryChangeLiesInsideWhatIsNamed) {
    Rect screen{0, 0, 640, 480};
    std::mt19937 random(11);
    for (int count : {1, 5, 20, 60}) {
        SCOPED_TRACE(count);
        DamageRegion region(screen);
        std::vector<Point> points;
        // Clustered, as a colony's trails are.
        int cx = static_cast<int>(random() % 600);
        // The corner is at most (599, 439) and the offsets at most 39, so no point passes (638,
        // 478). One off the screen would be dropped by the region and fail the check below.
        int cy = static_cast<int>(random() % 440);
        for (int i = 0; i < count; ++i) {
            points.push_back({cx + static_cast<int>(random() % 40), cy + static_cast<int>(random() % 40)});
            region.AddPoint(points.back().x, points.back().y);
        }
        std::vector<Rect> merged = region.Merged();
        EXPECT_LE(merged.size(), DamageRegion::kMostRects);
        for (const Point& p : points) {
            bool named = false;
            // One rectangle holding the point is enough, whichever it is.
            for (const Rect& r : merged) named = named || r.Contains(p.x, p.y);
            EXPECT_TRUE(named) << p.x << "," << p.y;
        }
    }
}

TEST(DamageRegion, JoiningAnotherTakesItsChangesAndItsWholeness) {
    DamageRegion first(kBounds);
    DamageRegion second(kBounds);
    second.AddPoint(50, 50);
    first.Add(second);
    EXPECT_EQ(first.Points().size(), 1u);
    // From here second is whole, and joining it must make first whole as well, not just add its
    // point again.
    second.AddAll();
    first.Add(second);
    EXPECT_TRUE(first.All());
    // Has to undo the wholeness along with the points, or the region would not count as empty.
    first.Clear();
    EXPECT_TRUE(first.Empty());
}

}  // namespace
