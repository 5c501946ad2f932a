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
    changed_.reserve(4096);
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

void Surface::RecordChange(int x, int y) {
    if (changed_.size() < kMaxChangedPixels) {
        changed_.push_back(static_cast<uint32_t>(static_cast<std::size_t>(y) * width_ + x));
    } else {
        changedArea_ = changedArea_.Union({x, y, x + 1, y + 1});
    }
}

void Surface::MarkChanged(const Rect& area) { changedArea_ = changedArea_.Union(area.Intersect(Bounds())); }

void Surface::ClearChanges() {
    changed_.clear();
    changedArea_ = {};
}

}  // namespace platform
