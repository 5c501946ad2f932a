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

// Allocates the pixel memory of surfaces, fills and copies clipped rectangles, and keeps the
// record of changes a display reads. Row, fill and copy writes grow one bounding rectangle, while
// single pixels that the inline path in NoteChange cannot file come to RecordChange, which lists
// them by colour or, at a limit, adds them to that rectangle. ClearChanges starts the next record.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Rounds up to whole 2 MiB pages: 1920 x 1080 pixels of 4 bytes are 8294400 bytes and become
// 8388608, four pages.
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
    // With start at 0x201000, aligned is 0x400000: 0x1FF000 bytes go from the front and 0x1000
    // from the back. A start already aligned gives back a whole huge page here.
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

Surface::Surface(const Surface& other)
    : width_(other.width_), height_(other.height_), pixels_(other.pixels_), changed_(other.changed_),
      changedArea_(other.changedArea_), tracking_(other.tracking_) {
    Rebind(other.ChangedPointCount());
}

Surface::Surface(Surface&& other) noexcept
    : width_(other.width_), height_(other.height_), pixels_(std::move(other.pixels_)),
      changedArea_(other.changedArea_), tracking_(other.tracking_) {
    std::size_t count = other.ChangedPointCount();
    changed_ = std::move(other.changed_);
    Rebind(count);
    other.changed_.clear();
    other.Rebind(0);
}

Surface& Surface::operator=(const Surface& other) {
    if (this != &other) *this = Surface(other);
    return *this;
}

Surface& Surface::operator=(Surface&& other) noexcept {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = std::move(other.pixels_);
    std::size_t count = other.ChangedPointCount();
    changed_ = std::move(other.changed_);
    Rebind(count);
    other.changed_.clear();
    other.Rebind(0);
    changedArea_ = other.changedArea_;
    tracking_ = other.tracking_;
    return *this;
}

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
    // The shift uses the unclipped corner, so cutting the source moves no pixel. With
    // sourceArea.left 10 and x -3, dx is 13 and surface column 0 reads source column 13.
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

void Surface::Rebind(std::size_t count) {
    room_.next = changed_.data() + count;
    room_.end = changed_.data() + changed_.size();
}

void Surface::RecordChange(int x, int y) {
    std::size_t count = ChangedPointCount();
    if (count >= kMaxChangedPixels) {
        changedArea_ = changedArea_.Union({x, y, x + 1, y + 1});
        return;
    }
    changed_.resize(std::clamp<std::size_t>(2 * changed_.size(), 1024, kMaxChangedPixels));
    Rebind(count);
    *room_.next++ = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

void Surface::MarkChanged(const Rect& area) { changedArea_ = changedArea_.Union(area.Intersect(Bounds())); }

void Surface::ClearChanges() {
    room_.next = changed_.data();
    changedArea_ = {};
}

}  // namespace platform
