// What changed on one surface since some moment: rectangles and single points in the surface's
// pixels, and the few rectangles that tell the compositor of it. On a software compositor each
// damage rectangle costs a composite of its own and the whole surface costs the most area, so the
// changes are joined by tile, the tiles made coarser until a handful of rectangles covers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

class WaylandDamage {
public:
    // Measured on headless sway 1.7 (pixman) at 1920x1080 with a full colony, the compositor's CPU:
    // tiles of 64 and at most 24 rectangles 0.52-0.82 %, of 32 and 24 0.50-1.58 %, of 16 and 48
    // 0.55-1.23 %, of 8 and 96 1.25-1.51 %, 8 boxes merged by least added area 0.48-0.82 %, the whole
    // surface 2.1-2.6 %: the finer tiles fell back to the whole surface whenever the colony spread out.
    // As made (coarser tiles past 24), 0.57-0.72 % in six runs.
    static constexpr int kTile = 64;
    static constexpr std::size_t kMostRects = 24;
    // Past this many points the region is taken as all of the surface.
    static constexpr std::size_t kMostPoints = 1 << 16;

    WaylandDamage() = default;
    explicit WaylandDamage(Rect bounds) : bounds_(bounds) {}

    // Clears the region too.
    void SetBounds(const Rect& bounds);
    const Rect& Bounds() const { return bounds_; }
    // Clipped to the bounds.
    void AddRect(const Rect& area);
    void AddPoint(int x, int y);
    // As AddPoint for each, in one pass.
    void AddPoints(const std::vector<Point>& points);
    void AddAll() { all_ = true; }
    void Add(const WaylandDamage& other);
    void Clear();

    bool Empty() const { return !all_ && rects_.empty() && points_.empty(); }
    bool All() const { return all_; }
    const std::vector<Rect>& Rects() const { return rects_; }
    const std::vector<Point>& Points() const { return points_; }

    // Rectangles covering every change, no more than kMostRects, the tiles doubled while they would be
    // more; the bounds alone when they would cover most of them; none when nothing changed.
    std::vector<Rect> Merged() const;

private:
    // Into `merged` at tiles of `tile` pixels; false when that takes more than kMostRects.
    bool MergedAt(int tile, std::vector<Rect>& merged) const;

    // MergedAt's working rooms, kept from one commit to the next so a commit allocates none.
    struct Scratch {
        std::vector<uint8_t> touched;  // per tile
        std::vector<std::size_t> open, reaching;
    };

    Rect bounds_;
    mutable Scratch scratch_;
    std::vector<Rect> rects_;
    std::vector<Point> points_;
    bool all_ = false;
};

}  // namespace platform
