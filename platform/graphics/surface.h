// A pixel surface: 8 bits per channel in 0x00BBGGRR words, with a record of
// what changed since the backend last presented it, so a display sends only
// the changed pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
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
struct ChangedPoint {
    int16_t x;
    int16_t y;
};

// Points in the order they came. Its room is kept as it grows, so a writer that finds room (HasRoom)
// puts a point there without a call (PutInRoom): the changes of a tick's pixels are recorded inline.
class PointList {
public:
    const ChangedPoint* data() const { return store_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ChangedPoint& operator[](std::size_t i) const { return store_[i]; }
    const ChangedPoint* begin() const { return store_.data(); }
    const ChangedPoint* end() const { return store_.data() + size_; }
    void clear() { size_ = 0; }
    void push_back(ChangedPoint point) {
        if (!HasRoom()) store_.resize(std::max<std::size_t>(1024, 2 * store_.size()));
        PutInRoom(point);
    }
    bool HasRoom() const { return size_ < store_.size(); }
    void PutInRoom(ChangedPoint point) { store_.data()[size_++] = point; }

private:
    std::vector<ChangedPoint> store_;  // all of it room: size_ of it used
    std::size_t size_ = 0;
};

// The pixels given one colour since the last ClearChanges, in the order they were set.
struct ColorChanges {
    ColorRef color = 0;
    PointList points;
};

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, ColorRef fill = 0);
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
        ColorRef old = pixel;
        pixel = color;
        NoteChange(x, y, old, color);
    }
    const ColorRef* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    // For writers that record their changes themselves (NoteChange): the device contexts' fast path.
    ColorRef* Data() { return pixels_.data(); }
    void NoteChange(int x, int y, ColorRef old, ColorRef color) {
        if (!tracking_) return;
        // Most changes go to a colour the frame already has, from a colour it does not draw later: a tick's trail.
        // Only into room already there: growing is the slow path's, so this one makes no call.
        std::size_t place = placeOfBit_[ColorBit(color)];
        if (place < usedColors_ && colors_[place].color == color && (laterBits_[place] >> ColorBit(old) & 1) == 0 &&
            points_ < kMaxChangedPixels) {
            PointList& points = colors_[place].points;
            if (points.HasRoom()) {
                points.PutInRoom({static_cast<int16_t>(x), static_cast<int16_t>(y)});
                ++points_;
                return;
            }
        }
        RecordChange(x, y, old, color);
    }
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

    // Changes since the last ClearChanges, in a form a display sends as it is: single pixels by the
    // colour they were given, drawn in this order; then the few whose earlier colour would come out
    // on top, drawn in the colour they have by then; then the area, drawn from the pixels.
    const ColorChanges* ChangedColors() const { return colors_.data(); }
    std::size_t ChangedColorCount() const { return usedColors_; }
    const PointList& ChangedLast() const { return last_; }
    std::size_t ChangedPointCount() const { return points_; }
    const Rect& ChangedArea() const { return changedArea_; }
    bool HasChanges() const { return points_ != 0 || !changedArea_.Empty(); }
    void ClearChanges();
    // A display that never sends changes (the headless one) spares the bookkeeping.
    void TrackChanges(bool on) { tracking_ = on; }

    static constexpr std::size_t kMaxChangedPixels = 1 << 16;
    // Past this many colours in one frame (anti-aliased text) the changes join the area.
    static constexpr std::size_t kMaxChangedColors = 16;

private:
    struct UnsetTag {};
    Surface(int width, int height, UnsetTag);
    void RecordChange(int x, int y, ColorRef old, ColorRef color);
    // The colour's place among this frame's, or usedColors_ when it has none.
    std::size_t ColorPlace(ColorRef color) const;
    // A colour's bit in a 64-bit set of colours, which may hold others too.
    static unsigned ColorBit(ColorRef color) { return (color * 0x9E3779B1u) >> 26; }

    int width_ = 0;
    int height_ = 0;
    SurfacePixels pixels_;
    std::vector<ColorChanges> colors_;  // the first usedColors_ hold this frame's points
    std::size_t usedColors_ = 0;
    std::size_t lastColor_ = 0;         // where the previous change went: the next one mostly goes there too
    // The quick path's look-ups: the place of the colour last given each bit, and per place the bits
    // of the colours after it (a change from one of those is checked).
    uint8_t placeOfBit_[64] = {};
    uint64_t laterBits_[kMaxChangedColors] = {};
    PointList last_;
    std::size_t points_ = 0;
    Rect changedArea_;
    bool tracking_ = true;
};

}  // namespace platform
