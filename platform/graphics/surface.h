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

// A surface's pixels: its own, or memory a display shows from (kept mapped by its keeper), which the
// display may move. A copy always owns its pixels.
class SurfacePixels {
public:
    using value_type = ColorRef;
    using const_iterator = const ColorRef*;
    using iterator = const_iterator;

    SurfacePixels() = default;
    explicit SurfacePixels(std::size_t count) : owned_(count), data_(owned_.data()), size_(count) {}
    SurfacePixels(ColorRef* foreign, std::size_t count, std::shared_ptr<const void> keeper)
        : data_(foreign), size_(count), keeper_(std::move(keeper)) {}
    SurfacePixels(const SurfacePixels& other)
        : owned_(other.begin(), other.end()), data_(owned_.data()), size_(other.size_) {}
    SurfacePixels(SurfacePixels&& other) noexcept
        : owned_(std::move(other.owned_)), data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)), keeper_(std::move(other.keeper_)) {}
    SurfacePixels& operator=(SurfacePixels other) noexcept {
        std::swap(owned_, other.owned_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(keeper_, other.keeper_);
        return *this;
    }

    ColorRef* data() { return data_; }
    const ColorRef* data() const { return data_; }
    std::size_t size() const { return size_; }
    const ColorRef* begin() const { return data_; }
    const ColorRef* end() const { return data_ + size_; }
    ColorRef& operator[](std::size_t i) { return data_[i]; }
    const ColorRef& operator[](std::size_t i) const { return data_[i]; }
    bool operator==(const SurfacePixels& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    // The same pixels now lie there (the display copied them).
    void Move(ColorRef* foreign) { data_ = foreign; }

private:
    PixelStore owned_;
    ColorRef* data_ = nullptr;
    std::size_t size_ = 0;
    std::shared_ptr<const void> keeper_;
};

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
    // A surface over a display's memory of rows of width pixels, which keeper keeps mapped: drawing on it
    // draws on what the display shows. Nothing is changed yet.
    static Surface Over(ColorRef* pixels, int width, int height, std::shared_ptr<const void> keeper);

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
    const SurfacePixels& Pixels() const { return pixels_; }
    // Over a display's memory: the same picture now lies at pixels. Device contexts on the surface must follow
    // (MoveSurfaceStore does both).
    void MoveStore(ColorRef* pixels) { pixels_.Move(pixels); }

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
    SurfacePixels pixels_;
    std::vector<ChangedPoint> changed_;  // all of it room, up to room_.next used
    dc_fast_path::ChangeRoom room_;
    Rect changedArea_;
    bool tracking_ = true;
};

}  // namespace platform
