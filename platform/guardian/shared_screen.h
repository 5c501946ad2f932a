// The module's screen in memory that the guardian and the module process both map (a memfd): a
// header that says its size, its pixels' order and the layout of the outputs showing it, then two planes of
// rows of pixels, in the order of a wl_shm buffer the compositor takes. The module writes one plane while the
// compositor may read the other: a plane goes from the module (Writing) to the guardian (Shown),
// who hands it to the compositor and frees it once the compositor has released it and a newer
// plane is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/pixel_order.h"

namespace platform {

// Which parts of the shared screen the outputs show, as the guardian last saw them.
struct ScreenLayout {
    struct Area {
        int32_t left, top, right, bottom;  // the screen's pixels, half-open
        bool operator==(const Area&) const = default;
    };
    static constexpr std::size_t kMostMonitors = 16;
    std::vector<Area> monitors;
    int pointerMonitor = -1;  // the monitor holding the pointer; -1: not known
    int scale = 1;            // physical pixels per screen pixel of the densest output
};

class SharedScreen {
public:
    static constexpr int kLargestSide = 8192;
    // Where a pixel's word holds red: XRGB8888's 0x00RRGGBB, which every compositor takes, or XBGR8888's
    // 0x00BBGGRR, the platform's own, which the module draws in place.
    enum class PixelOrder : uint32_t { Xrgb, Xbgr };

    // A black screen in new memory; its descriptor is close-on-exec. Null with a one-line reason.
    static std::unique_ptr<SharedScreen> Make(int width, int height, std::string& error,
                                              PixelOrder order = PixelOrder::Xrgb);
    // The screen behind a descriptor that Make made; takes the descriptor. Null with a one-line reason.
    static std::unique_ptr<SharedScreen> Map(int fd, std::string& error);
    ~SharedScreen();
    SharedScreen(const SharedScreen&) = delete;
    SharedScreen& operator=(const SharedScreen&) = delete;

    int Fd() const { return fd_; }  // -1 once mapped from one
    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelOrder Order() const { return order_; }
    // A pixel of 0x00RRGGBB in the screen's order, and back (the same swap).
    uint32_t FromXrgb(uint32_t pixel) const {
        return order_ == PixelOrder::Xrgb ? pixel : SwapRedBlue(pixel);
    }
    uint32_t ToXrgb(uint32_t pixel) const { return FromXrgb(pixel); }
    // The plane last shown: the guardian's picture, and what the outputs show.
    uint32_t* Row(int y) const { return Row(Shown(), y); }
    uint32_t* Row(int plane, int y) const {
        return pixels_ + static_cast<std::size_t>(plane) * PlaneSize() / 4 +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    static constexpr int kPlanes = 2;
    enum class PlaneState : int32_t { Free, Writing, Shown };
    std::size_t PlaneSize() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4; }
    // Where a plane's pixels begin in the memory behind the descriptor, and its whole size.
    std::size_t PlaneOffset(int plane) const;
    std::size_t MappedSize() const { return size_; }
    PlaneState State(int plane) const;
    // The module: takes a free plane to write (false when it is not free), hands one over to be shown, or
    // takes back one the guardian never heard of.
    bool Claim(int plane);
    void SetState(int plane, PlaneState state);
    // The plane the guardian shows, as the module last named it; plane 0 holds the starting picture.
    int Shown() const;
    void SetShown(int plane);

    // Written by the guardian whenever the outputs or the pointer's output change (monitors past the
    // most kept are left out); read by the module process whenever it places a window.
    void SetLayout(const ScreenLayout& layout);
    ScreenLayout Layout() const;

    struct Header;

private:
    SharedScreen() = default;

    int fd_ = -1;
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
    uint32_t* pixels_ = nullptr;
    Header* header_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    PixelOrder order_ = PixelOrder::Xrgb;
};

}  // namespace platform
