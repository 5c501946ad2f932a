// The damage a surface's commit names: scattered changes joined by tile into a few rectangles, the
// whole surface once there would be many, and never a change left outside what is named.
#include "platform/wayland/wayland_damage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

namespace platform {
// Kept outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which searches the namespace of Rect itself.
void PrintTo(const Rect& r, std::ostream* out) { *out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}"; }

namespace {

constexpr int T = WaylandDamage::kTile;
// The few pixels beyond whole tiles give a fourth column 4 wide and, below, a third row 6 high, so
// the cases also meet tiles cut off at the edge.
constexpr int W = 3 * T + 4;
constexpr int H = 2 * T + 6;
constexpr Rect kBounds{0, 0, W, H};

// One input with its expected result. The order of merged counts, since whole vectors are
// compared; the cases list upper rectangles first.
struct MergeCase {
    const char* what;
    std::vector<Point> points;
    std::vector<Rect> rects;
    std::vector<Rect> merged;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.what; }

class DamageMerge : public testing::TestWithParam<MergeCase> {};

// Each case runs twice, with points added singly and then as one vector, and both ways must give
// the same rectangles.
TEST_P(DamageMerge, NamesTheTilesTheChangesTouch) {
    const MergeCase& c = GetParam();
    WaylandDamage damage(kBounds);
    for (const Point& p : c.points) damage.AddPoint(p.x, p.y);
    for (const Rect& r : c.rects) damage.AddRect(r);
    EXPECT_EQ(damage.Merged(), c.merged);
    // The points given at once name the same.
    WaylandDamage together(kBounds);
    together.AddPoints(c.points);
    for (const Rect& r : c.rects) together.AddRect(r);
    EXPECT_EQ(together.Merged(), c.merged);
}

TEST(WaylandDamage, PointsGivenAtOncePastTheMostAreTheWholeSurface) {
    WaylandDamage damage(kBounds);
    // The same point repeated still counts towards the limit: exactly kMostPoints is allowed, and
    // the one added next tips it over.
    damage.AddPoints(std::vector<Point>(WaylandDamage::kMostPoints, Point{1, 1}));
    EXPECT_FALSE(damage.All());
    damage.AddPoints({{2, 2}});
    EXPECT_TRUE(damage.All());
}

// Expected rectangles sit on tile edges, cut to the surface. W - 10 is 3 * T - 6, in the third
// column, so that rectangle starts at 2 * T and ends at W. In the L, the upper row touches one
// tile and the lower row two; their spans differ, so they stay separate. Right and bottom edges
// are exclusive, which puts a point at x = W outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageMerge,
    testing::Values(MergeCase{"nothing", {}, {}, {}},
                    MergeCase{"empty rectangles", {}, {{5, 5, 5, 9}, {7, 7, 3, 3}}, {}},
                    MergeCase{"one point", {{5, 5}}, {}, {{0, 0, T, T}}},
                    MergeCase{"two in one tile", {{1, 1}, {T - 2, T - 2}}, {}, {{0, 0, T, T}}},
                    MergeCase{"a row of tiles", {{1, 1}, {T + 8, 1}}, {}, {{0, 0, 2 * T, T}}},
                    MergeCase{"a column of tiles, the last cut at the edge", {{1, 1}, {1, T + 8}, {1, H - 1}}, {},
                              {{0, 0, T, H}}},
                    MergeCase{"an L", {{1, 1}, {1, T + 8}, {T + 8, T + 8}}, {}, {{0, 0, T, T}, {0, T, 2 * T, 2 * T}}},
                    MergeCase{"one inside another", {}, {{0, 0, T, T}, {2, 2, 5, 5}}, {{0, 0, T, T}}},
                    MergeCase{"outside is dropped", {{-1, 0}, {W, 5}, {5, H}}, {{W, 0, W + 20, 10}}, {}},
                    MergeCase{"a rectangle by its tiles, clipped", {}, {{W - 10, H - 10, W + 30, H + 20}},
                              {{2 * T, T, W, H}}},
                    MergeCase{"the whole surface", {}, {{-5, -5, 200, 200}}, {kBounds}}));

TEST(WaylandDamage, ManyScatteredChangesDamageTheWholeSurface) {
    Rect screen{0, 0, 1920, 1080};
    WaylandDamage damage(screen);
    // A fixed seed, with the engine's raw output instead of a distribution, gives the same numbers
    // under every standard library.
    std::mt19937 random(7);
    for (int i = 0; i < 2300; ++i) damage.AddPoint(static_cast<int>(random() % 1920), static_cast<int>(random() % 1080));
    EXPECT_EQ(damage.Merged(), std::vector<Rect>{screen});
}

TEST(WaylandDamage, TooManyRectanglesMakeTheTilesCoarserNotTheWholeSurface) {
    // One point in every third tile along a row: more spans than allowed at the finest tiles.
    Rect row{0, 0, 3 * T * static_cast<int>(WaylandDamage::kMostRects), T};
    WaylandDamage damage(row);
    std::vector<Point> points;
    // The points fall at 1, 3 * T + 1, 6 * T + 1 and so on, leaving two untouched tiles between
    // neighbours, so neighbouring points do not share a run at the finest size.
    for (int x = 1; x < row.right; x += 3 * T) {
        points.push_back({x, 1});
        damage.AddPoint(x, 1);
    }
    std::vector<Rect> merged = damage.Merged();
    EXPECT_LE(merged.size(), WaylandDamage::kMostRects);
    EXPECT_GT(merged.size(), 1u);
    int64_t area = 0;
    for (const Rect& r : merged) area += static_cast<int64_t>(r.Width()) * r.Height();
    // Together with more than one rectangle above, a smaller total area shows that the result did
    // not fall back to the whole row. The sum is kept in 64 bits.
    EXPECT_LT(area, static_cast<int64_t>(row.Width()) * row.Height());
    for (const Point& p : points) {
        bool named = false;
        for (const Rect& r : merged) named = named || r.Contains(p.x, p.y);
        EXPECT_TRUE(named) << p.x;
    }
}

TEST(WaylandDamage, EveryChangeLiesInsideWhatIsNamed) {
    std::mt19937 random(11);
    // Clustered, as a colony's trails are.
    struct Case {
        Rect screen;
        int count;
        int spread;
    };
    for (const Case& c : {Case{{0, 0, 640, 480}, 1, 40}, Case{{0, 0, 640, 480}, 5, 40}, Case{{0, 0, 640, 480}, 20, 40},
                          Case{{0, 0, 640, 480}, 60, 40}}) {
        SCOPED_TRACE(c.count);
        WaylandDamage damage(c.screen);
        std::vector<Point> points;
        // The corner is chosen so that the whole cluster fits: 640 - 40 + 1 gives 0 to 600, and
        // the largest offset, 39, reaches x 639. A point outside would be dropped by the damage
        // and then fail the check below.
        int cx = static_cast<int>(random() % static_cast<unsigned>(c.screen.Width() - c.spread + 1));
        int cy = static_cast<int>(random() % static_cast<unsigned>(c.screen.Height() - c.spread + 1));
        for (int i = 0; i < c.count; ++i) {
            // Braced initialisers are evaluated left to right, so x is drawn before y and the
            // sequence stays repeatable. Points may coincide.
            points.push_back({cx + static_cast<int>(random() % static_cast<unsigned>(c.spread)),
                              cy + static_cast<int>(random() % static_cast<unsigned>(c.spread))});
            damage.AddPoint(points.back().x, points.back().y);
        }
        std::vector<Rect> merged = damage.Merged();
        EXPECT_LE(merged.size(), WaylandDamage::kMostRects);
        for (const Point& p : points) {
            bool named = false;
            for (const Rect& r : merged) named = named || r.Contains(p.x, p.y);
            // ASSERT stops the whole test at the first point left out; the trace above tells which
            // count it was.
            ASSERT_TRUE(named) << p.x << "," << p.y;
        }
    }
}

TEST(WaylandDamage, JoiningAnotherTakesItsChangesAndItsWholeness) {
    WaylandDamage first(kBounds);
    WaylandDamage second(kBounds);
    second.AddPoint(50, 50);
    // Adding copies the changes in and is no lasting link: the later AddAll on second reaches
    // first only through another Add.
    first.Add(second);
    EXPECT_EQ(first.Points().size(), 1u);
    second.AddAll();
    first.Add(second);
    EXPECT_TRUE(first.All());
    // Clear has to drop the whole-surface state as well as the points, or Empty would not hold
    // here.
    first.Clear();
    EXPECT_TRUE(first.Empty());
}

}  // namespace
}  // namespace platform
