// Damage merging: whatever is added stays covered, the count stays within the limit, and the merge
// keeps far-apart changes apart instead of damaging everything between them.
#include "platform/wayland/wayland_damage.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

bool Covered(const WaylandDamage& damage, int x, int y) {
    for (const Rect& r : damage) {
        if (r.Contains(x, y)) return true;
    }
    return false;
}

int64_t TotalArea(const WaylandDamage& damage) {
    int64_t area = 0;
    for (const Rect& r : damage) area += static_cast<int64_t>(r.Width()) * r.Height();
    return area;
}

TEST(WaylandDamage, ScatteredPixelsStayCoveredInAFewRectangles) {
    WaylandDamage damage;
    std::vector<Point> points;
    // A pseudo-random scatter over 1920x1080, as the colony's trails leave it.
    uint32_t seed = 12345;
    for (int i = 0; i < 2300; ++i) {
        seed = seed * 1103515245u + 12345u;
        Point p{static_cast<int>((seed >> 8) % 1920), static_cast<int>((seed >> 4) % 1080)};
        points.push_back(p);
        damage.Add({p.x, p.y, p.x + 1, p.y + 1});
    }
    EXPECT_LE(damage.Count(), WaylandDamage::kMaxRects);
    for (Point p : points) ASSERT_TRUE(Covered(damage, p.x, p.y)) << p.x << "," << p.y;
}

TEST(WaylandDamage, TouchingAndContainedRectanglesBecomeOneAndFarClustersStayApart) {
    struct Case {
        const char* label;
        std::vector<Rect> added;
        std::size_t count;
        int64_t area;  // damaged in all
    };
    const std::vector<Case> cases = {
        {"a row of pixels", {{0, 5, 1, 6}, {1, 5, 2, 6}, {2, 5, 3, 6}, {3, 5, 4, 6}}, 1, 4},
        {"one inside another", {{0, 0, 100, 100}, {10, 10, 20, 20}}, 1, 10000},
        {"empty ones", {{5, 5, 5, 9}, {7, 7, 3, 3}}, 0, 0},
        // Nine clusters for eight rectangles: the two nearest join, the far corners keep their own.
        {"nine clusters",
         {{0, 0, 2, 2}, {1000, 0, 1002, 2}, {0, 1000, 2, 1002}, {1000, 1000, 1002, 1002}, {500, 500, 502, 502},
          {500, 0, 502, 2}, {0, 500, 2, 502}, {1000, 500, 1002, 502}, {504, 500, 506, 502}},
         8, 7 * 4 + 6 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WaylandDamage damage;
        for (const Rect& r : c.added) damage.Add(r);
        EXPECT_EQ(damage.Count(), c.count);
        EXPECT_EQ(TotalArea(damage), c.area);
        for (const Rect& r : c.added) {
            if (r.Empty()) continue;
            EXPECT_TRUE(Covered(damage, r.left, r.top) && Covered(damage, r.right - 1, r.bottom - 1));
        }
    }
}

}  // namespace
}  // namespace platform
