// Moves pixels between surfaces and X drawables band by band through one
// buffer, kept in shared memory when the server offers MIT-SHM, so neither
// a whole-screen capture nor a whole-window repaint needs a second copy of
// the screen in memory.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/surface.h"
#include "platform/x11/x11_pixel_format.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace platform {

// A drawable's visual, depth and pixel layout.
struct X11PixelTarget {
    Visual* visual = nullptr;
    int depth = 0;
    PixelFormat format;
};

class X11ImageTransfer {
public:
    X11ImageTransfer(Display* display, bool trySharedMemory);
    ~X11ImageTransfer();
    X11ImageTransfer(const X11ImageTransfer&) = delete;
    X11ImageTransfer& operator=(const X11ImageTransfer&) = delete;

    // Sends the surface's area (surface coordinates) to the drawable, surface (0,0) landing at origin; at a
    // scale above 1 each pixel goes as a block and origin counts in blocks.
    void Put(Drawable drawable, GC gc, const X11PixelTarget& target, const Surface& surface, const Rect& area,
             Point origin, int scale = 1);
    // Reads the drawable's area (its own pixels) into the surface at (at.x, at.y), each block of the scale
    // averaged into one pixel; false when the server refuses.
    bool Get(Drawable drawable, const X11PixelTarget& target, const Rect& area, Surface& into, Point at,
             int scale = 1);

    bool SharedMemory() const { return shm_.shmaddr != nullptr; }

private:
    // Makes room for one band of at least bytes; the buffer stays until the transfer goes.
    void Reserve(std::size_t bytes);
    void AttachSharedMemory(std::size_t bytes);
    void DetachSharedMemory();
    // Waits until the server has read the shared buffer, before it is written again.
    void Settle();
    int RowBytes(const X11PixelTarget& target, int width);
    char* Buffer() { return SharedMemory() ? shm_.shmaddr : plain_.data(); }

    Display* display_;
    bool shmWanted_;
    XShmSegmentInfo shm_{};
    std::size_t capacity_ = 0;
    std::vector<char> plain_;
    bool inFlight_ = false;
    std::vector<ColorRef> row_;
};

}  // namespace platform
