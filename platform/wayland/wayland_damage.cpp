// Joining damage: the tiles the changes touch, runs of tiles along a row, runs of equal spans down the rows.
#include "platform/wayland/wayland_damage.h"

#include <algorithm>
#include <cstdint>

namespace platform {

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
    int columns = (bounds_.Width() + kTile - 1) / kTile;
    int rows = (bounds_.Height() + kTile - 1) / kTile;
    std::vector<uint8_t> touched(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    auto mark = [&](int column, int row) { touched[static_cast<std::size_t>(row) * columns + column] = 1; };
    for (const Point& p : points_) mark((p.x - bounds_.left) / kTile, (p.y - bounds_.top) / kTile);
    for (const Rect& area : rects_) {
        for (int row = (area.top - bounds_.top) / kTile; row <= (area.bottom - 1 - bounds_.top) / kTile; ++row) {
            for (int column = (area.left - bounds_.left) / kTile; column <= (area.right - 1 - bounds_.left) / kTile;
                 ++column) {
                mark(column, row);
            }
        }
    }
    // Spans of touched tiles row by row; a span equal to one in the row above grows that rectangle down.
    std::vector<Rect> merged;
    std::vector<std::size_t> open;  // indices in merged of the rectangles that reach the row above
    for (int row = 0; row < rows; ++row) {
        std::vector<std::size_t> reaching;
        for (int column = 0; column < columns;) {
            if (touched[static_cast<std::size_t>(row) * columns + column] == 0) {
                ++column;
                continue;
            }
            int first = column;
            while (column < columns && touched[static_cast<std::size_t>(row) * columns + column] != 0) ++column;
            Rect span = Rect{bounds_.left + first * kTile, bounds_.top + row * kTile, bounds_.left + column * kTile,
                             bounds_.top + (row + 1) * kTile}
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
            if (merged.size() > kMostRects) return {bounds_};
        }
        open = std::move(reaching);
    }
    return merged;
}

}  // namespace platform
