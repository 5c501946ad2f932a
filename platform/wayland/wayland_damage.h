// What changed on a surface since some frame, kept as a few rectangles: the compositor pays for each
// rectangle it is told of, so scattered pixels are merged into the boxes that cost the least area.
#pragma once

#include <array>
#include <cstddef>

#include "platform/graphics/geometry.h"

namespace platform {

class WaylandDamage {
public:
    static constexpr std::size_t kMaxRects = 8;

    void Add(const Rect& area);
    void Add(const WaylandDamage& other);
    void Clear() { count_ = 0; }
    bool Empty() const { return count_ == 0; }
    std::size_t Count() const { return count_; }
    const Rect* begin() const { return rects_.data(); }
    const Rect* end() const { return rects_.data() + count_; }

private:
    void MergeCheapestPair();

    std::array<Rect, kMaxRects + 1> rects_{};
    std::size_t count_ = 0;
};

}  // namespace platform
