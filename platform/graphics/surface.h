// A pixel surface: 8 bits per channel in 0x00BBGGRR words, with a record of
// what changed since the backend last presented it, so a display sends only
// the changed pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/api.h"
#include "platform/graphics/geometry.h"

namespace platform {

// Screen-sized pixel stores on pages of their own: a saver reads thousands of scattered pixels a tick, and
// on 4 KiB pages each would miss the TLB, so a large store is whole 2 MiB pages, aligned, on huge pages.
void* AllocatePixels(std::size_t bytes);
void FreePixels(void* pixels, std::size_t bytes);

// Leaves a new pixel unset where no value is given, so a surface that a capture or a
// composition will write whole is not first cleared.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { FreePixels(p, n * sizeof(T)); }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(at)) U;
        } else {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    }
};

using PixelStore = std::vector<ColorRef, UnsetAllocator<ColorRef>>;

// A changed pixel as displays take point lists: 16-bit coordinates, x first.
using ChangedPoint = dc_fast_path::LoggedPoint;

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, ColorRef fill = 0);
    // The record's room points into the surface's own store, so a copy or a move points it at its own.
    Surface(const Surface& other);
    Surface(Surface&& other) noexcept;
    Surface& operator=(const Surface& other);
    Surface& operator=(Surface&& other) noexcept;
    // A surface whose pixels are unset until the caller writes every one of them.
    static Surface Unset(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rect Bounds() const { return {0, 0, width_, height_}; }

    // Unchecked: callers clip first.
    ColorRef Get(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void Set(int x, int y, ColorRef color) {
        ColorRef& pixel = pixels_[static_cast<std::size_t>(y) * width_ + x];
        if (pixel == color) return;
        pixel = color;
        NoteChange(x, y);
    }
    const ColorRef* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    // For writers that record their changes themselves (NoteChange): the device contexts' fast path.
    ColorRef* Data() { return pixels_.data(); }
    void NoteChange(int x, int y) {
        if (!tracking_) return;
        if (room_.next != room_.end) {
            *room_.next++ = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
        } else {
            RecordChange(x, y);
        }
    }
    // Where the device contexts' fast path puts the changes it names.
    dc_fast_path::ChangeRoom* Room() { return &room_; }
    bool TracksChanges() const { return tracking_; }
    ColorRef* MutableRow(int y);  // marks the whole row changed
    const PixelStore& Pixels() const { return pixels_; }

    // Clipped to the surface.
    void Fill(const Rect& area, ColorRef color);
    void Blit(const Surface& source, const Rect& sourceArea, int x, int y);
    void MarkChanged(const Rect& area);

    // Changes since the last ClearChanges: the pixels set to another colour, in the order they were set
    // (a pixel set twice is named twice), each to be shown in the colour it has now; then the area,
    // drawn from the pixels, which takes the changes past kMaxChangedPixels.
    std::span<const ChangedPoint> ChangedPoints() const { return {changed_.data(), ChangedPointCount()}; }
    std::size_t ChangedPointCount() const { return static_cast<std::size_t>(room_.next - changed_.data()); }
    const Rect& ChangedArea() const { return changedArea_; }
    bool HasChanges() const { return ChangedPointCount() != 0 || !changedArea_.Empty(); }
    void ClearChanges();
    // A display that never sends changes (the headless one) spares the bookkeeping.
    void TrackChanges(bool on) { tracking_ = on; }

    static constexpr std::size_t kMaxChangedPixels = 1 << 16;

private:
    struct UnsetTag {};
    Surface(int width, int height, UnsetTag);
    // The room is full: grows it, or past kMaxChangedPixels joins the pixel to the area.
    void RecordChange(int x, int y);
    // Points the room at changed_, count of them used.
    void Rebind(std::size_t count);

    int width_ = 0;
    int height_ = 0;
    PixelStore pixels_;
    std::vector<ChangedPoint> changed_;  // all of it room, up to room_.next used
    dc_fast_path::ChangeRoom room_;
    Rect changedArea_;
    bool tracking_ = true;
};

}  // namespace platform
