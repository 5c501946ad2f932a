// One of the platform's top-level windows as an xdg-shell toplevel: its wl_surface, the frame and
// caption the platform draws (client-side decorations), and its pixels in shared-memory buffers that
// are written only while the compositor does not hold them, with only what changed damaged. On an
// output of scale N each pixel is an N x N block of a buffer N times the size, shown at buffer scale N;
// at a forced scale N each pixel is an N x N block of the output's physical pixels, whatever its scale;
// at a fractional scale the compositor prefers, a buffer of the output's own pixels through a viewport.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_damage.h"
#include "platform/wayland/wayland_shm_buffer.h"

struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct wl_output;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace platform {

class WaylandToplevel {
public:
    // parent: the owner's toplevel, for a dialog that belongs to it; onClose: the compositor asks it to close.
    // forcedScale: the blocks' size on every output; 0: the scale of the densest output it is on.
    WaylandToplevel(const WaylandConnection& connection, HWND window, const TopLevelInfo& info, const Surface& pixels,
                    xdg_toplevel* parent, int forcedScale, std::function<void()> onClose);
    ~WaylandToplevel();
    WaylandToplevel(const WaylandToplevel&) = delete;
    WaylandToplevel& operator=(const WaylandToplevel&) = delete;

    HWND Window() const { return window_; }
    wl_surface* SurfaceHandle() const { return surface_; }
    xdg_toplevel* Toplevel() const { return toplevel_; }
    const TopLevelInfo& Info() const { return info_; }
    // Buffer pixels per pixel along a side, as now drawn (a fractional density rounded).
    int Scale() const { return scale_; }
    // Buffer pixels per logical pixel, as the compositor is told (at a fractional density, the rounded
    // scale, the viewport showing the window at its own size).
    int BufferScale() const { return bufferScale_; }
    // The window's pixels per logical pixel of its surface (the compositor's pointer coordinates).
    double PixelsPerLogical() const { return static_cast<double>(bufferScale_) / scale_; }

    void SetTitle(const std::string& title);
    // The platform's rectangle changed; a new size comes with a new surface at the next Present.
    void Move(const Rect& rect);
    // The surface's changes since the last Present; sent now, or once a buffer is free.
    void Present(const Surface& pixels);
    // Sends what is waiting when the compositor has configured the window and a buffer is free.
    void Flush();
    // Flush would send something now.
    bool CanFlush() const;

    struct Listener;

private:
    struct Slot {
        std::unique_ptr<WaylandShmBuffer> buffer;
        WaylandDamage stale;  // what changed since this buffer was last written
    };
    void Configured(uint32_t serial);
    Slot* FreeSlot();
    void SetSize();
    // The outputs it is on or the compositor's preferred scale changed.
    void Rescale();
    void DropBuffers();
    bool Fractional() const { return density_ % 120 != 0; }
    // The buffer's pixels along a side of `pixels` of the window.
    int BufferSide(int pixels) const;
    // The part of the buffer that shows this part of the window.
    Rect BufferArea(const Rect& area) const;

    const WaylandConnection& connection_;
    const WaylandGlobals& globals_;
    HWND window_ = 0;
    TopLevelInfo info_;
    const Surface* pixels_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    std::function<void()> onClose_;
    std::array<Slot, 2> slots_;
    WaylandDamage pending_;  // changed since the last commit
    bool configured_ = false;
    bool failed_ = false;  // no memory for a buffer: said once
    int forcedScale_ = 0;
    int scale_ = 1;
    int bufferScale_ = 1;
    int preferred_ = 0;  // the compositor's preferred scale in 120ths; 0: not told
    int density_ = 120;  // buffer pixels per pixel in 120ths: scale_'s, or the preferred fractional one
    wp_viewport* viewport_ = nullptr;  // at a fractional density: the buffer shown at the window's size
    std::vector<wl_output*> outputs_;  // the outputs the surface is on
    wp_fractional_scale_v1* fractional_ = nullptr;
};

}  // namespace platform
