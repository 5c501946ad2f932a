// Pixel surfaces and their change records.
#include "platform/graphics/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// A saver reads thousands of scattered pixels a tick; on a screen-sized surface
// 4 KiB pages make that a TLB miss each, so large surfaces ask for huge pages.
void AdviseHugePages(void* data, std::size_t bytes) {
    constexpr uintptr_t kHuge = 2u << 20;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

Surface::Surface(int width, int height, UnsetTag) : width_(width), height_(height) {
    std::size_t count = static_cast<std::size_t>(width) * height;
    pixels_.reserve(count);
    AdviseHugePages(pixels_.data(), count * sizeof(ColorRef));
    pixels_.resize(count);
    changedArea_ = Bounds();
}

Surface::Surface(int width, int height, ColorRef fill) : Surface(width, height, UnsetTag{}) {
    std::fill(pixels_.begin(), pixels_.end(), fill);
}

Surface Surface::Unset(int width, int height) { return Surface(width, height, UnsetTag{}); }

ColorRef* Surface::MutableRow(int y) {
    changedArea_ = changedArea_.Union({0, y, width_, y + 1});
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
}

void Surface::Fill(const Rect& area, ColorRef color) {
    Rect r = area.Intersect(Bounds());
    if (r.Empty()) return;
    for (int y = r.top; y < r.bottom; ++y) {
        ColorRef* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
        std::fill(row + r.left, row + r.right, color);
    }
    changedArea_ = changedArea_.Union(r);
}

void Surface::Blit(const Surface& source, const Rect& sourceArea, int x, int y) {
    Rect src = sourceArea.Intersect(source.Bounds());
    Rect dst = src.Offset(x - sourceArea.left, y - sourceArea.top).Intersect(Bounds());
    if (dst.Empty()) return;
    int dx = sourceArea.left - x;
    int dy = sourceArea.top - y;
    for (int row = dst.top; row < dst.bottom; ++row) {
        const ColorRef* from = source.Row(row + dy) + dst.left + dx;
        std::copy(from, from + dst.Width(), pixels_.data() + static_cast<std::size_t>(row) * width_ + dst.left);
    }
    changedArea_ = changedArea_.Union(dst);
}

std::size_t Surface::ColorPlace(ColorRef color) const {
    if (lastColor_ < usedColors_ && colors_[lastColor_].color == color) return lastColor_;
    for (std::size_t i = 0; i < usedColors_; ++i) {
        if (colors_[i].color == color) return i;
    }
    return usedColors_;
}

// A pixel goes with its new colour unless a colour drawn later holds its old value, which this frame
// may have given it (and which would then come out on top): such a pixel is drawn last, as it is then.
void Surface::RecordChange(int x, int y, ColorRef old, ColorRef color) {
    std::size_t place = ColorPlace(color);
    if (points_ >= kMaxChangedPixels || (place == usedColors_ && usedColors_ == kMaxChangedColors)) {
        changedArea_ = changedArea_.Union({x, y, x + 1, y + 1});
        return;
    }
    if (place == usedColors_) {
        if (colors_.size() == usedColors_) colors_.emplace_back();
        colors_[usedColors_].color = color;
        colors_[usedColors_].points.reserve(1024);
        ++usedColors_;
    }
    lastColor_ = place;
    ChangedPoint point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    bool oldDrawnLater = false;
    for (std::size_t i = place + 1; i < usedColors_ && !oldDrawnLater; ++i) oldDrawnLater = colors_[i].color == old;
    (oldDrawnLater ? last_ : colors_[place].points).push_back(point);
    ++points_;
}

void Surface::MarkChanged(const Rect& area) { changedArea_ = changedArea_.Union(area.Intersect(Bounds())); }

void Surface::ClearChanges() {
    for (std::size_t i = 0; i < usedColors_; ++i) colors_[i].points.clear();
    usedColors_ = 0;
    lastColor_ = 0;
    last_.clear();
    points_ = 0;
    changedArea_ = {};
}

}  // namespace platform
