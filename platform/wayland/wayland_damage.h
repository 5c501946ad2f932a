// What changed on one surface since some moment: rectangles and single points in the surface's
// pixels, and the few rectangles that tell the compositor of it. On a software compositor each
// damage rectangle costs it a composite of its own, so scattered points are joined by tile, and
// past a handful of rectangles the whole surface is cheaper.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

class WaylandDamage {
public:
    static constexpr int kTile = 32;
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
    void AddAll() { all_ = true; }
    void Add(const WaylandDamage& other);
    void Clear();

    bool Empty() const { return !all_ && rects_.empty() && points_.empty(); }
    bool All() const { return all_; }
    const std::vector<Rect>& Rects() const { return rects_; }
    const std::vector<Point>& Points() const { return points_; }

    // Rectangles covering every change, no more than kMostRects, else the bounds alone; none when empty.
    std::vector<Rect> Merged() const;

private:
    Rect bounds_;
    std::vector<Rect> rects_;
    std::vector<Point> points_;
    bool all_ = false;
};

}  // namespace platform
