// Pixel surfaces and their change records.
#include "platform/graphics/surface.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <new>

namespace platform {

#ifdef _WIN32
// Windows gives large pages only to a privileged process: screen surfaces take ordinary memory.
void* AllocatePixels(std::size_t bytes) { return ::operator new(bytes); }

void FreePixels(void* pixels, std::size_t) { ::operator delete(pixels); }
#else
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t HugePagesFor(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocatePixels(std::size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    std::size_t size = HugePagesFor(bytes);
    // Mapped a huge page larger, then trimmed to the aligned part.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (std::size_t tail = start + kHugePage - aligned) munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreePixels(void* pixels, std::size_t bytes) {
    if (bytes < kHugePage) {
        ::operator delete(pixels);
        return;
    }
    munmap(pixels, HugePagesFor(bytes));
}
#endif

Surface::Surface(int width, int height, UnsetTag) : width_(width), height_(height) {
    pixels_ = SurfacePixels(static_cast<std::size_t>(width) * height);
    changedArea_ = Bounds();
}

Surface::Surface(int width, int height, ColorRef fill) : Surface(width, height, UnsetTag{}) {
    std::fill(pixels_.data(), pixels_.data() + pixels_.size(), fill);
}

Surface Surface::Unset(int width, int height) { return Surface(width, height, UnsetTag{}); }

Surface Surface::Over(ColorRef* pixels, int width, int height, std::shared_ptr<const void> keeper) {
    Surface surface;
    surface.width_ = width;
    surface.height_ = height;
    surface.pixels_ = SurfacePixels(pixels, static_cast<std::size_t>(width) * height, std::move(keeper));
    return surface;
}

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
        placeOfBit_[ColorBit(color)] = static_cast<uint8_t>(usedColors_);
        laterBits_[usedColors_] = 0;
        for (std::size_t i = 0; i < usedColors_; ++i) laterBits_[i] |= uint64_t{1} << ColorBit(color);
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
