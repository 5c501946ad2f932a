// Joining damage: the tiles the changes touch, runs of tiles along a row, runs of equal spans down the
// rows; tiles twice as large while that gives too many.
#include "platform/wayland/wayland_damage.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

int64_t Area(const Rect& r) { return static_cast<int64_t>(r.Width()) * r.Height(); }

}  // namespace

void WaylandDamage::SetBounds(const Rect& bounds) {
    bounds_ = bounds;
    Clear();
}

void WaylandDamage::AddRect(const Rect& area) {
    if (all_) return;
    Rect clipped = area.Intersect(bounds_);
    if (clipped.Empty()) return;
    if (clipped == bounds_) {
        AddAll();
        return;
    }
    rects_.push_back(clipped);
}

void WaylandDamage::AddPoint(int x, int y) {
    if (all_ || !bounds_.Contains(x, y)) return;
    if (points_.size() >= kMostPoints) {
        AddAll();
        return;
    }
    points_.push_back({x, y});
}

void WaylandDamage::AddPoints(const std::vector<Point>& points) {
    if (all_) return;
    if (points_.size() + points.size() > kMostPoints) {
        AddAll();
        return;
    }
    // Written without a branch a point, then cut to those inside.
    std::size_t kept = points_.size();
    points_.resize(kept + points.size());
    for (const Point& p : points) {
        points_[kept] = p;
        kept += bounds_.Contains(p.x, p.y) ? 1 : 0;
    }
    points_.resize(kept);
}

void WaylandDamage::Add(const WaylandDamage& other) {
    if (other.all_) AddAll();
    for (const Rect& area : other.rects_) AddRect(area);
    for (const Point& p : other.points_) AddPoint(p.x, p.y);
}

void WaylandDamage::Clear() {
    rects_.clear();
    points_.clear();
    all_ = false;
}

std::vector<Rect> WaylandDamage::Merged() const {
    if (Empty()) return {};
    if (all_) return {bounds_};
    std::vector<Rect> merged;
    for (int tile = kTile; tile < std::max(bounds_.Width(), bounds_.Height()); tile *= 2) {
        if (!MergedAt(tile, merged)) continue;
        // Nearly all of it: one rectangle costs less than many of almost the same area.
        int64_t area = 0;
        for (const Rect& r : merged) area += Area(r);
        return area * 4 > Area(bounds_) * 3 ? std::vector<Rect>{bounds_} : merged;
    }
    return {bounds_};
}

bool WaylandDamage::MergedAt(int tile, std::vector<Rect>& merged) const {
    merged.clear();
    int columns = (bounds_.Width() + tile - 1) / tile;
    int rows = (bounds_.Height() + tile - 1) / tile;
    std::vector<uint8_t>& touched = scratch_.touched;
    touched.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    auto mark = [&](int column, int row) { touched[static_cast<std::size_t>(row) * columns + column] = 1; };
    for (const Point& p : points_) mark((p.x - bounds_.left) / tile, (p.y - bounds_.top) / tile);
    for (const Rect& area : rects_) {
        for (int row = (area.top - bounds_.top) / tile; row <= (area.bottom - 1 - bounds_.top) / tile; ++row) {
            for (int column = (area.left - bounds_.left) / tile; column <= (area.right - 1 - bounds_.left) / tile;
                 ++column) {
                mark(column, row);
            }
        }
    }
    // Spans of touched tiles row by row; a span equal to one in the row above grows that rectangle down.
    std::vector<std::size_t>& open = scratch_.open;  // indices in merged of the rectangles that reach the row above
    std::vector<std::size_t>& reaching = scratch_.reaching;
    open.clear();
    for (int row = 0; row < rows; ++row) {
        reaching.clear();
        for (int column = 0; column < columns;) {
            if (touched[static_cast<std::size_t>(row) * columns + column] == 0) {
                ++column;
                continue;
            }
            int first = column;
            while (column < columns && touched[static_cast<std::size_t>(row) * columns + column] != 0) ++column;
            Rect span = Rect{bounds_.left + first * tile, bounds_.top + row * tile, bounds_.left + column * tile,
                             bounds_.top + (row + 1) * tile}
                            .Intersect(bounds_);
            auto above = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
                return merged[i].left == span.left && merged[i].right == span.right;
            });
            if (above != open.end()) {
                merged[*above].bottom = span.bottom;
                reaching.push_back(*above);
            } else {
                merged.push_back(span);
                reaching.push_back(merged.size() - 1);
            }
            if (merged.size() > kMostRects) return false;
        }
        open.swap(reaching);
    }
    return true;
}

}  // namespace platform
