// Damage merging: a rectangle joins one it touches when that adds no area; past the limit the pair
// whose common box wastes the least area becomes one.
#include "platform/wayland/wayland_damage.h"

#include <cstdint>
#include <limits>

namespace platform {

namespace {

int64_t Area(const Rect& r) { return static_cast<int64_t>(r.Width()) * r.Height(); }

// Area the common box covers that neither rectangle does (overlap counted once).
int64_t Waste(const Rect& a, const Rect& b) {
    Rect overlap = a.Intersect(b);
    return Area(a.Union(b)) - Area(a) - Area(b) + (overlap.Empty() ? 0 : Area(overlap));
}

}  // namespace

void WaylandDamage::Add(const Rect& area) {
    if (area.Empty()) return;
    for (std::size_t i = 0; i < count_; ++i) {
        if (Waste(rects_[i], area) <= 0) {
            rects_[i] = rects_[i].Union(area);
            return;
        }
    }
    rects_[count_++] = area;
    if (count_ > kMaxRects) MergeCheapestPair();
}

void WaylandDamage::Add(const WaylandDamage& other) {
    for (const Rect& r : other) Add(r);
}

void WaylandDamage::MergeCheapestPair() {
    std::size_t bestA = 0;
    std::size_t bestB = 1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (std::size_t a = 0; a < count_; ++a) {
        for (std::size_t b = a + 1; b < count_; ++b) {
            int64_t waste = Waste(rects_[a], rects_[b]);
            if (waste < best) {
                best = waste;
                bestA = a;
                bestB = b;
            }
        }
    }
    rects_[bestA] = rects_[bestA].Union(rects_[bestB]);
    rects_[bestB] = rects_[--count_];
}

}  // namespace platform
